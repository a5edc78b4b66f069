// Text with CJK, an emoji and a CJK Extension B character through the whole
// program on the simulated desktop (tests/support/TextRoad.h).
#include "support/TextRoad.h"

namespace kavex::test {

TEST(TextRoad, EveryCharacterArrivesOnTheSimulatedDesktop) { WalkTheTextRoad("headless", 4000, false); }

} // namespace kavex::test
