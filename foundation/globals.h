#pragma once

// Holder of the process-wide state that every screen reaches.
class Globals
{
public:
    // Disc edition (true) or normal edition (false); decided at start-up before
    // the first folder or database is touched and never changed afterwards.
    static bool dvdMode;
};
