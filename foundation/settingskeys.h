/*
 * Holds the names under which settings are stored, along with some default values, as compile-time
 * constants, so that readers and writers share one spelling. The strings are the stored names:
 * changing one makes existing rows unreachable, while renaming a constant does not. shelfListKey
 * is the only logic and builds a name at run time from a filter.
 */
#pragma once

#include <QString>

// The keys of the settings table and the defaults their readers pass.
namespace pgr::keys {

// Reader position and first-run hints.
inline constexpr char lastViewedVolume[] = "last_viewed_volume";
inline constexpr char lastViewedUnit[] = "last_viewed_unit";
inline constexpr char lastViewedPage[] = "last_viewed_page";
// The two first-view names are separate keys, so writing the last viewed unit or page leaves them
// as they are.
inline constexpr char lastViewedUnitFirstView[] = "last_viewed_unit_first_view";
inline constexpr char lastViewedPageFirstView[] = "last_viewed_page_first_view";
// This default is an int, whereas bookshelfOrderedByDefault below is text.
inline constexpr int noPosition = -1;

// Bookshelf.
inline constexpr char bookshelfBooklist[] = "bookshelf_booklist";
// This and the next key equal what shelfListKey returns for "favorites" and "downloaded", so their
// spelling must stay in step with that function.
inline constexpr char bookshelfBooklistFavorites[] = "bookshelf_booklist_favorites";
inline constexpr char bookshelfBooklistDownloaded[] = "bookshelf_booklist_downloaded";
inline constexpr char bookshelfMainFilter[] = "bookshelf_mainFilter";
// shelfListKey tests for this same word as its own literal, so a change here has to be made there
// too.
inline constexpr char bookshelfMainFilterDefault[] = "all";
inline constexpr char bookshelfTopics[] = "bookshelf_topics";
// The value is the Italian text itself, exclamation mark included; a comparison has to match it
// exactly.
inline constexpr char allTopics[] = "Tutte le materie!";
inline constexpr char bookshelfOrderedBy[] = "bookshelf_ordered_by";
inline constexpr char bookshelfOrderedByDefault[] = "4";
inline constexpr char bookshelfNewest[] = "bookshelf_newest";
inline constexpr char bookshelfHiddenBooks[] = "bookshelf_hiddenBooks";
inline constexpr char publisherAccountIncorrect[] = "publisher_account_incorrect";
inline constexpr char bookshelfMessage[] = "bookshelf_message";

// Server messages of the bookshelf.
inline constexpr char bookshelfNotification[] = "bookshelf_notification";
inline constexpr char bookshelfNotificationTs[] = "bookshelf_notification_ts";
inline constexpr char bookshelfNotificationEts[] = "bookshelf_notification_ets";
// The stored name has "v" where the constant says Version, so it cannot be derived from the
// constant or from the key below.
inline constexpr char bookshelfVersionMessageTs[] = "bookshelf_v_message_ts";
inline constexpr char bookshelfVersionMessage[] = "bookshelf_version_message";
inline constexpr char bookshelfVersionNumber[] = "bookshelf_version_number";
inline constexpr char bookshelfNewInstall[] = "bookshelf_new_install";

// Server configuration.
inline constexpr char vorsadigitaleEnabled[] = "vorsadigitale_enabled";
inline constexpr char vorsadigitaleStartUrl[] = "vorsadigitale_startUrl";
inline constexpr char googleEnabled[] = "google_enabled";
inline constexpr char showEdiModal[] = "show_edi_modal";
inline constexpr char showAdoptionsModal[] = "show_adoptions_modal";
inline constexpr char consoleErrorMessageCritical[] = "console_error_message_critical";
// Stored names mix underscores and capitals, as here and in pagoraVersion; copy them exactly.
inline constexpr char booksLastSync[] = "booksLastSync";

// Start-up, shell and cache.
inline constexpr char pageCacheMaxSize[] = "page_cache_max_size";
inline constexpr char inspector[] = "inspector";
inline constexpr char userIsBes[] = "user_is_bes";
inline constexpr char pagoraVersion[] = "pagoraVersion";
inline constexpr char browserAlert[] = "browser_alert";

// Developer flags.
inline constexpr char developerMode[] = "developer_mode";
inline constexpr char developerModeClickCoords[] = "developer_mode_click_coords";
inline constexpr char developerModeMd5Password[] = "developer_mode_md5_password";

// Data-migration gates: "true" while their migration is pending.
inline constexpr char highLevelMigration[] = "highLevelMigration";
inline constexpr char highLevelMigration11[] = "highLevelMigration11";
inline constexpr char highLevelMigration12[] = "highLevelMigration12";
inline constexpr char highLevelMigration15[] = "highLevelMigration15";
inline constexpr char highLevelMigration16[] = "highLevelMigration16";
inline constexpr char highLevelMigration17[] = "highLevelMigration17";
inline constexpr char highLevelMigration41[] = "highLevelMigration41";
inline constexpr char highLevelMigration44[] = "highLevelMigration44";
inline constexpr char highLevelMigration46[] = "highLevelMigration46";
inline constexpr char highLevelMigration412[] = "highLevelMigration412";
inline constexpr char highLevelMigration413[] = "highLevelMigration413";
inline constexpr char highLevelMigration415[] = "highLevelMigration415";

// The shelf order list of a main filter: "bookshelf_booklist" for "all",
// "bookshelf_booklist_<filter>" for the others.
inline QString shelfListKey(const QString& mainFilter)
{
    // The "all" list has no suffix; without this case its key would become
    // "bookshelf_booklist_all".
    if (mainFilter == QLatin1String("all"))
        return QString::fromLatin1(bookshelfBooklist);
    // The filter is appended unchanged, so its case matters: "favorites" gives
    // "bookshelf_booklist_favorites". An empty filter would leave a trailing underscore.
    return QString::fromLatin1(bookshelfBooklist) + QLatin1Char('_') + mainFilter;
}

} // namespace pgr::keys
