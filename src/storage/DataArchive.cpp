#include "storage/DataArchive.h"

namespace kavex {

DataArchive::DataArchive(ResourceContext& context, const String& name) : mContext(context), mName(name) {
    mName.Trim(u"\\/ ");
    mName.ReplaceUnit(u'/', u'\\');
    if (mName == u".") mName = String();
}

} // namespace kavex
