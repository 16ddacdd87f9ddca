#pragma once

// Shows the hourglass while it lives, and restores the cursor that was there, also on failure.
class TCvBusyCursor
{
public:
    TCvBusyCursor();
    ~TCvBusyCursor();
    TCvBusyCursor(const TCvBusyCursor&) = delete;
    TCvBusyCursor& operator=(const TCvBusyCursor&) = delete;

private:
    bool m_set = false;
};
