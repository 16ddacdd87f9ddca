#pragma once

// A field that refuses what the clerk typed keeps the focus, and the mouse click that would have
// left it is not carried out: the clerk mends the entry first. Called from the field's focus-out
// handler once the refusal has been told (its message box closed), while that click is still on
// its way: the click's next mouse button event is dropped, and nothing after the event loop turns.
void SwallowLeavingClick();
