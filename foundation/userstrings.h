/*
 * Declares the shared interface texts as static constants, which callers read as
 * UserStrings::NAME. The values live in the source file, so a change of wording recompiles that
 * file and not the callers. A new text needs both a declaration here and a definition there;
 * without the definition, code that uses it fails to link.
 */
#pragma once

#include <QString>

// Italian messages shown by more than one screen (or by the shared message boxes on
// behalf of many callers). Keeping them here keeps the wording identical everywhere.
class UserStrings
{
public:
    // The class is a named group of constants, so no object of it can be made.
    UserStrings() = delete;

    // The order of these declarations has no effect on when the texts are set up; the order of
    // their definitions has.
    static const QString READ_ONLY_RESOURCE_MESSAGE;
    static const QString ASK_FOR_UPDATE_RESOURCE_MESSAGE;
    static const QString UNSUPPORTED_VERSION_BY_APP_MESSAGE;
    static const QString BOOK_FORMAT_CHANGED_MESSAGE;
    static const QString OPERATION_OFFLINE_MESSAGE;
    static const QString OPERATION_DENIED_DURING_DOWNLOAD;
    static const QString RESOURCE_STILL_DOWNLOADING_MESSAGE;
    static const QString APP_IS_WAITING_FOR_SYNC;
    static const QString RESOURCE_DOWNLOAD_OFFLINE_ERROR_MESSAGE;
    static const QString CONTENT_CANT_BE_OPENED_MESSAGE;
    static const QString UNSUPPORTED_CONTENT_MESSAGE;
    static const QString RESOURCE_NOT_FOUND_MESSAGE;
    static const QString DOWNLOAD_ERROR_MESSAGE;
    static const QString SYNC_ERROR_MESSAGE;
    static const QString PRINTERS_NOT_FOUND_MESSAGE;
    static const QString PDF_EXPORT_ERROR_MESSAGE;
    static const QString FLASH_EOL_RESOURCE_ERROR_MESSAGE;
    static const QString ERROR_RESETTING_USER_FOLDER;
    static const QString ERROR_WHILE_CREATING_NEW_CLOUD_STATE;
    static const QString ERROR_WHILE_SAVING_CLOUD_STATE;
    static const QString ERROR_WHILE_RECEIVING_CLOUD_STATES;
    static const QString CLOUD_STATE_NOT_STORED;
    static const QString ERROR_WHILE_UPLOADING_CLOUD_RESOURCES;
    static const QString ERROR_WHILE_DOWNLOADING_CLOUD_RESOURCES;
    static const QString ASK_FOR_DOWNLOAD_MESSAGE;
    static const QString ASK_FOR_DELETE_USERDATA_FROM_BOOK;
    static const QString ASK_DELETE_BOARD_MESSAGE;
    static const QString RESTART_MESSAGE;
    static const QString ASK_LOGOUT_CONFIRMATION;
    static const QString CONFIRM_CONTENT_DELETION_ON_LOGOUT;
    static const QString CONFIRM_DELETE_BOOK;
    static const QString CONFIRM_DELETE_BOOK_OFFLINE;
    static const QString CONFIRM_APP_RESET;
    // Holds HTML with a link, so a plain-text display would show the tags.
    static const QString CONFIRM_APP_RESET_WITHOUT_CLOUD;
};
