#pragma once

// Included by exactly one source file of a test program that runs Qt WebEngine.
//
// Chromium runs inside Qt WebEngine uninstrumented, and the sanitizer build sees it
// so: it frees some of its objects with a sized delete of another type (a
// new-delete-type mismatch of its own), and its profile, thread, device and
// font-lookup objects (with fontconfig's cache and udev's device list) live until
// the process ends. All are Chromium's; the program's own code stays checked.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\nleak:libudev.so\n";
}
#endif
