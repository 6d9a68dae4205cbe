/*
 * Turns the kind of a settings-read failure into a readable sentence in Japanese or English.
 * message() picks the pair of texts by kind and leaves the choice of language to L at each call;
 * what() in the header passes on the same text as a C string.
 */
#include "SettingsFiles/SettingsIOError.h"

#include "Settings/AppLanguage.h"
#include "Settings/HostNode.h"

namespace qarvo {

// The texts are static because the caller gets a reference, and what() a pointer, that must
// outlive this call.
const std::string& SettingsIOError::message() const {
    static const std::string unreadableJa = "設定ファイルを読み込めません。";
    static const std::string unreadableEn = "Cannot read the settings file.";
    static const std::string notSettingsJa = "Qarvo の設定ファイルではありません。";
    static const std::string notSettingsEn = "This is not a Qarvo settings file.";
    static const std::string cancelledJa = "マスターパスワードの入力が取り消されました。";
    static const std::string cancelledEn = "Master password entry was cancelled.";
    static const std::string corruptJa = "設定が壊れています (全設定暗号化の検証に失敗しました)。";
    static const std::string corruptEn =
        "The settings are corrupted (verification of the encrypted settings failed).";
    static const std::string tooDeepJa = "設定ファイルのホストのグループが " +
                                         std::to_string(HostNode::maxDepth) +
                                         " 階層より深く入れ子になっています。";
    static const std::string tooDeepEn = "The settings file nests host groups more than " +
                                         std::to_string(HostNode::maxDepth) + " levels deep.";
    switch (kind_) {
    case Kind::unreadable:
        return L(unreadableJa, unreadableEn);
    case Kind::notQarvoSettings:
        return L(notSettingsJa, notSettingsEn);
    case Kind::cancelled:
        return L(cancelledJa, cancelledEn);
    case Kind::tooDeep:
        return L(tooDeepJa, tooDeepEn);
    // Leaves the switch so that the return below also ends the function for this kind.
    case Kind::corruptSettings:
        break;
    }
    return L(corruptJa, corruptEn);
}

} // namespace qarvo
