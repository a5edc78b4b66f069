// Registering the plug-in forms: kept apart from the setup flow so that an
// installer program can link it alone.
#include "launcher/install/PluginSetup.h"

#include "common/Log.h"
#include "platform/Registry.h"

namespace kavex {

namespace {

// Opens or creates the subkey with full access and writes one string value; the empty name passed
// for the registration keys writes the key's default value.
bool WriteDefault(RegistryRoot root, const String& path, const String& name, const String& value) {
    RegistryKey key(root, RegistryKey::_ACCESS_ALL);
    return key.CreateSubKey(path) && key.WriteString(name, value);
}

} // namespace

bool registerPluginForms(const String& serverPath) {
    // Every key is attempted even after one fails, because each call comes before `&& written`;
    // both class identifiers get the same server path, and the traced 1 or 0 tells whether all
    // were written.
    bool written = true;
    for (const char16_t* classId : _PLUGIN_CLASS_IDS) {
        written = WriteDefault(RegistryRoot::ClassesRoot, String(u"CLSID\\") + classId + u"\\InprocServer32", String(),
                               serverPath) &&
                  written;
    }
    written = WriteDefault(RegistryRoot::ClassesRoot, String(u"TypeLib\\") + _PLUGIN_TYPE_LIBRARY_ID + u"\\1.0",
                           String(), u"Kavex Game") &&
              written;
    written = WriteDefault(RegistryRoot::CurrentUser, String(u"SOFTWARE\\MozillaPlugins\\") + _MOZILLA_PLUGIN_ID,
                           u"Path", serverPath) &&
              written;
    Trace(u"[MC] Plug-in forms registered for %ls: %d", serverPath.Text(), written ? 1 : 0);
    return written;
}

} // namespace kavex
