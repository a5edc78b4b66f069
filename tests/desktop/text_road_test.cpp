// Text with CJK, an emoji and a CJK Extension B character through the whole
// program on the desktop backend, WebKitGTK pages included
// (tests/support/TextRoad.h).
#include "support/TextRoad.h"

namespace kavex::test {

// Long enough for a loaded machine to start the web engine, load both pages
// and fetch the loader.
TEST(DesktopTextRoad, EveryCharacterArrivesThroughGtkAndWebKit) { WalkTheTextRoad("gtk", 25000, true); }

} // namespace kavex::test
