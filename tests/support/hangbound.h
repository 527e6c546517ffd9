#pragma once

// How long one step of a test may take with a hostile input (a deep text, a long flat
// list): a hang guard with a wide margin, five times wider under the sanitizer, which
// slows the program about that much; never a measure of speed (bench/ measures that).
namespace pgr::test {

inline int hangBoundMs(int plainMs = 2000)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 5 * plainMs;
#endif
#endif
    return plainMs;
}

} // namespace pgr::test
