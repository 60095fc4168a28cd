/*
 * Turns the end of a file into quoted text for a failure's message. stderr_tail has last_lines
 * read the file's end and split it into lines that are not blank, then passes the last few of them
 * through shown, which cuts and escapes each one. A file that cannot be opened gives no lines, and
 * so an empty text.
 */
#include "coupling/model_output.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace evolvo::coupling {

namespace {

// Enough for the lines quoted at their full width, and more.
constexpr std::streamoff tail_bytes = 4096;

// The cut comes before the escaping, so the width counts the line's own bytes, and a line of
// control bytes comes out up to four times as long.
std::string shown(const std::string& line) {
    std::string out;
    const std::string kept = line.size() > quoted_width ? line.substr(0, quoted_width) : line;
    for (const char ch : kept) {
        // Unsigned, since a negative char would otherwise compare as below 0x20 and be escaped.
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return "\"" + out + (line.size() > quoted_width ? "...\"" : "\"");
}

// The file's last bytes; the first line is dropped when it began before them.
std::vector<std::string> last_lines(const std::string& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::vector<std::string> lines;
    if (!in) return lines;
    const std::streamoff size = in.tellg();
    const std::streamoff from = size > tail_bytes ? size - tail_bytes : 0;
    in.seekg(from);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::size_t at = 0;
    // A file of 5000 bytes is read from byte 904, so what stands before the first newline may be
    // half a line.
    if (from > 0) {
        at = text.find('\n');
        at = at == std::string::npos ? text.size() : at + 1;
    }
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

}  // namespace

std::string stderr_tail(const std::string& file) {
    const std::vector<std::string> lines = last_lines(file);
    if (lines.empty()) return "";
    std::string out = "; its standard error ends:";
    const std::size_t first =
        lines.size() > quoted_lines ? lines.size() - static_cast<std::size_t>(quoted_lines) : 0;
    for (std::size_t i = first; i < lines.size(); ++i) out += " " + shown(lines[i]);
    return out;
}

}  // namespace evolvo::coupling
