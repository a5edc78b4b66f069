/*
 * Holds the process-wide settings record and the services pointer, which falls back to a built-in
 * default IWebHostServices whenever null is installed.
 */
#include "launcher/web/WebHostLink.h"

namespace kavex {

namespace {
WebHostSettings gSettings;
IWebHostServices gDefaultServices;
IWebHostServices* gServices = &gDefaultServices;
} // namespace

WebHostSettings& webHostSettings() { return gSettings; }
IWebHostServices& webHostServices() { return *gServices; }
void setWebHostServices(IWebHostServices* services) { gServices = services != nullptr ? services : &gDefaultServices; }

} // namespace kavex
