#pragma once

// What programs on the session's accessibility bus may ask of the window.

// Puts the program's own answerer in front of Qt's accessibility bridge on
// the accessibility bus, from the moment the bridge starts (a screen reader
// may start at any time); call once the application exists.
void answer_accessibility_questions_first();
