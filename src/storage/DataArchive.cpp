/*
 * Sets up what every archive kind shares.
 */
#include "storage/DataArchive.h"

namespace kavex {

DataArchive::DataArchive(std::shared_ptr<ResourceContext> context, const String& name)
    : mContext(std::move(context)), mName(name) {
    mName.Trim(u"\\/ ");
    mName.ReplaceUnit(u'/', u'\\');
    // Trimmed first, so "./" reaches this check as ".".
    if (mName == u".") mName = String();
}

} // namespace kavex
