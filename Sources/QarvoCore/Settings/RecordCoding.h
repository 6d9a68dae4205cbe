#pragma once
// Reading and writing single fields of the stored records. A field is read only when its key holds
// a value of the field's own JSON type; anything else leaves the field's default in place.
#include "Settings/HostType.h"
#include "Settings/KanjiCode.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

struct RecordCoding {
    static void read(const nlohmann::json& object, const char* key, std::string& field);
    static void read(const nlohmann::json& object, const char* key, std::int64_t& field);
    static void read(const nlohmann::json& object, const char* key, bool& field);
    static void read(const nlohmann::json& object, const char* key, double& field);
    static void read(const nlohmann::json& object, const char* key, std::vector<std::string>& field);
    static void read(const nlohmann::json& object, const char* key, std::vector<std::int64_t>& field);
    static void read(const nlohmann::json& object, const char* key, KanjiCode& field);
    static void read(const nlohmann::json& object, const char* key, HostType& field);

    template <class T> static nlohmann::json write(const T& field) { return nlohmann::json(field); }
    static nlohmann::json write(KanjiCode field) { return KanjiCodes::rawValue(field); }
    static nlohmann::json write(HostType field) { return HostTypes::rawValue(field); }

    // Texts by canonical equivalence, everything else by value.
    template <class T> static bool same(const T& a, const T& b) { return a == b; }
    static bool same(const std::string& a, const std::string& b);
    static bool same(const std::vector<std::string>& a, const std::vector<std::string>& b);

    // A whole number within the 64-bit range, or none.
    static std::optional<std::int64_t> wholeNumber(const nlohmann::json& value);
    // The stores' file form: keys sorted (the writer keeps objects sorted), indented, invalid
    // UTF-8 replaced rather than failing the whole save.
    static std::string pretty(const nlohmann::json& value);
};

} // namespace qarvo
