#pragma once

class QString;
class TEdit;

// What screen readers learn from the form beyond what Qt tells them by
// itself: the window is a frame (a plain top-level widget is reported as a
// "filler"); the display is read-only text whose value is the number it
// shows; and an indicator is named only while it shows something (TLabel).
// Every control installs this on construction; only the first call counts.
void installAccessibleControls();

// Tells screen readers that the display now shows `text`: as a change of the
// display's value, and as a notification that comes out of the display, with
// `remark` after the text when there is one ("108,32; cambio del BCE del 14
// de diciembre de 2026"). Readers speak a value or text change only on the
// focused object, and the focus is always on a key; Qt 6.4 has no
// announcement event, but a notification that appears is spoken wherever the
// focus is.
void announceDisplayText(TEdit *display, const QString &text, const QString &remark);
