/*
 * Keeps shared message pairs as compile-time constants. An entry holds only two pointers to
 * literals, and the language is looked up when text() is called, so these can exist before the
 * language is decided.
 */
#pragma once
// The messages that FTP and SSH sessions and their transports have in common, in both languages.
#include "Settings/AppLanguage.h"

namespace qarvo::SessionMessages {

// Japanese comes first in each pair, matching the field order of LocalizedText; swapped texts
// would still compile.
inline constexpr LocalizedText connected{"接続しました.", "Connected."};
inline constexpr LocalizedText notConnected{"接続していません", "Not connected"};
inline constexpr LocalizedText cannotConnect{"接続できません.", "Cannnot connect."};
inline constexpr LocalizedText hostNotSpecified{"ホスト名がありません.", "Host not specified."};
inline constexpr LocalizedText connectionCancelled{"接続を中止しました.", "Connection cancelled."};
inline constexpr LocalizedText disconnected{"切断しました", "Disconnect."};
inline constexpr LocalizedText transferCancelled{"転送を中止しました.", "Transfer cancelled."};
inline constexpr LocalizedText downloadCancelled{"ダウンロードを中止しました.", "Download cancelled."};
inline constexpr LocalizedText uploadCancelled{"アップロードを中止しました.", "Upload cancelled."};
inline constexpr LocalizedText invalidSFTPResponse{"SFTP の応答が正しくありません.",
                                                   "Invalid SFTP response."};

} // namespace qarvo::SessionMessages
