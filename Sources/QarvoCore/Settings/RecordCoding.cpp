/*
 * Moves single values between JSON and typed record fields. The read overloads look their key up
 * through member, check the JSON type and assign the field only once the whole value has passed,
 * so the caller's default survives a missing or mistyped entry. Integers, integer lists and both
 * enumerations go through wholeNumber, which decides what counts as a number.
 */
#include "Settings/RecordCoding.h"

#include "Settings/CanonicalText.h"

#include <cmath>
#include <limits>

namespace qarvo {

namespace {
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}
} // namespace

std::optional<std::int64_t> RecordCoding::wholeNumber(const nlohmann::json& value) {
    // The library's is_number_integer is also true for unsigned values; those are left to the next
    // branch, where the upper bound can be tested.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        // 9223372036854775808 fits the unsigned type but not the signed one, so it counts as no
        // number.
        if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(number);
    }
    if (value.is_number_float()) {
        // 30.0 or 3e1 name a whole number as well as 30 does.
        double number = value.get<double>();
        // The upper bound is strict because 2^63 is exact as a double but one too large for the
        // result, and converting it would be undefined. 30.5 fails the trunc test.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0)
            return std::int64_t(number);
    }
    return std::nullopt;
}

void RecordCoding::read(const nlohmann::json& object, const char* key, std::string& field) {
    if (auto value = member(object, key); value && value->is_string()) field = value->get<std::string>();
}

void RecordCoding::read(const nlohmann::json& object, const char* key, std::int64_t& field) {
    if (auto value = member(object, key))
        if (auto number = wholeNumber(*value)) field = *number;
}

void RecordCoding::read(const nlohmann::json& object, const char* key, bool& field) {
    if (auto value = member(object, key); value && value->is_boolean()) field = value->get<bool>();
}

void RecordCoding::read(const nlohmann::json& object, const char* key, double& field) {
    // is_number accepts integers too, so a stored 12 is read as 12.0.
    if (auto value = member(object, key); value && value->is_number()) field = value->get<double>();
}

void RecordCoding::read(const nlohmann::json& object, const char* key, std::vector<std::string>& field) {
    auto value = member(object, key);
    if (!value || !value->is_array()) return;
    // Filled aside so that one bad element, as in ["a", 3], leaves the field untouched instead of
    // half replaced. An empty array is valid and empties the field.
    std::vector<std::string> list;
    for (const auto& element : *value) {
        if (!element.is_string()) return;
        list.push_back(element.get<std::string>());
    }
    field = std::move(list);
}

void RecordCoding::read(const nlohmann::json& object, const char* key, std::vector<std::int64_t>& field) {
    auto value = member(object, key);
    if (!value || !value->is_array()) return;
    std::vector<std::int64_t> list;
    for (const auto& element : *value) {
        auto number = wholeNumber(element);
        if (!number) return;
        list.push_back(*number);
    }
    field = std::move(list);
}

void RecordCoding::read(const nlohmann::json& object, const char* key, KanjiCode& field) {
    // A number that fromRaw does not know is treated like a wrong type: the field keeps its value.
    if (auto value = member(object, key))
        if (auto number = wholeNumber(*value))
            if (auto code = KanjiCodes::fromRaw(*number)) field = *code;
}

void RecordCoding::read(const nlohmann::json& object, const char* key, HostType& field) {
    if (auto value = member(object, key))
        if (auto number = wholeNumber(*value))
            if (auto type = HostTypes::fromRaw(*number)) field = *type;
}

bool RecordCoding::same(const std::string& a, const std::string& b) {
    return CanonicalText::equal(a, b);
}

bool RecordCoding::same(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return CanonicalText::equal(a, b);
}

std::string RecordCoding::pretty(const nlohmann::json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace qarvo
