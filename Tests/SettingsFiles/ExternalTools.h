#pragma once
// Independent oracles for the settings-file tests: the Python model of the cipher, the openssl
// command line, xmllint. Each runs as a child program; output comes back as text.
#include "ChildProcess.h"
#include "Platform/Bytes.h"
#include "TempDir.h"
#include "Text/IconvConverter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qarvo::test {

inline std::string hexOf(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}
inline std::string hexOf(const Bytes& bytes) {
    return hexOf(stringOf(bytes));
}

inline std::string unhex(std::string_view text) {
    std::string bytes;
    for (std::size_t at = 0; at + 1 < text.size(); at += 2)
        bytes += static_cast<char>(std::stoi(std::string(text.substr(at, 2)), nullptr, 16));
    return bytes;
}

// Runs the program with the input; its standard output when it exits with 0, else a failed
// expectation and an empty text.
inline std::string programOutput(const std::vector<std::string>& argv, const std::string& input = {}) {
    TempDir dir("qarvo-oracle");
    const auto log = dir / "out";
    std::vector<std::string> shell = {"/bin/sh", "-c", "\"$0\" \"$@\" 2>/dev/null"};
    shell.insert(shell.end(), argv.begin(), argv.end());
    ChildProcess child(shell, {.logFile = log, .standardInput = input});
    const int code = child.waitForExit(std::chrono::minutes(2));
    EXPECT_EQ(code, 0) << argv.front() << " failed";
    return code == 0 ? readFile(log) : std::string();
}

// The Python model of the cipher: one result per command (a command is its words). One process
// answers them all, since starting Python is the slow part.
inline std::vector<std::string> cipherOracle(const std::vector<std::vector<std::string>>& commands) {
    std::string input;
    for (const auto& words : commands) {
        for (const auto& word : words)
            input += (word.empty() ? "." : word) + " ";
        input += "\n";
    }
    const std::string output = programOutput(
        {"python3", std::string(QARVO_TEST_FIXTURES) + "/SettingsFiles/cipher_oracle.py"}, input);
    std::vector<std::string> results;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        results.push_back(output.substr(start, end - start));
    EXPECT_EQ(results.size(), commands.size());
    results.resize(commands.size());
    return results;
}
inline std::string cipherOracle(const std::vector<std::string>& command) {
    return cipherOracle(std::vector<std::vector<std::string>>{command}).front();
}

// AES-256-CBC without padding by the openssl command line.
inline Bytes opensslAES(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& data) {
    TempDir dir("qarvo-openssl");
    writeFile(dir / "in", stringOf(data));
    const int code =
        runProgram({"openssl", "enc", encrypt ? "-e" : "-d", "-aes-256-cbc", "-nopad", "-K", hexOf(key),
                    "-iv", hexOf(iv), "-in", (dir / "in").string(), "-out", (dir / "out").string()});
    EXPECT_EQ(code, 0) << "openssl enc failed";
    return bytesOf(readFile(dir / "out"));
}

// UTF-8 text in another encoding, by the system's converter (for writing foreign fixture files).
inline std::string encoded(const std::string& utf8, const char* encoding) {
    auto output = IconvConverter(encoding, "UTF-8").convert(utf8, utf8.size() * 4 + 16);
    EXPECT_TRUE(output) << "cannot encode as " << encoding << ": " << utf8.substr(0, 200);
    return output.value_or("");
}

} // namespace qarvo::test
