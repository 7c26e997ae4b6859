// Linked into the test programs that put windows on the screen: their entry (TestMain.cpp) runs
// them through this script when no managed display was given to them.
const char* kavroWithDisplayScript() { return KAVRO_WITH_DISPLAY; }
