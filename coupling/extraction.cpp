#include "coupling/extraction.h"

#include <re2/re2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formats/read_bounds.h"

namespace evolvo::coupling {

namespace {

// The whole text as one finite number.
std::optional<double> number_in(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(x)) return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
    // To the text's own end: a NUL byte inside is no end of the number.
    if (end != begin + text.size()) return std::nullopt;
    return x;
}

// A word written as a number that is no finite double ("nan", "inf",
// "1e999", "1e-400"): why not; empty for any other word.
std::string not_finite(std::string_view word) {
    const std::string text(word);
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || end != text.c_str() + text.size()) return "";
    if (!std::isfinite(x)) return "not a finite number";
    if (errno == ERANGE) return "beyond the range of a double";
    return "";
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The words of a line, as a stream would read them.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        const size_t from = i;
        while (i < line.size() && !blank(line[i])) ++i;
        if (i > from) words.push_back(line.substr(from, i - from));
    }
    return words;
}

std::string too_long_text(long number, const Bounds& b) {
    return "line " + std::to_string(number) + " is longer than " + std::to_string(b.longest_line) +
           " bytes";
}

// The lines of an input, one at a time, each held only up to the bound.
class Lines {
public:
    Lines(std::istream& in, const Bounds& bounds)
        : in_(in),
          bounds_(bounds),
          buffer_(bounds.longest_line + 1),
          count_({0, bounds.most_bytes}) {}

    // The next line; false at the end of the input or when told to give up
    // (failure() says why).
    bool next() {
        // An input given up while it waited ends as a file does: the bounds
        // are asked once more at its end.
        if (!failure_.empty()) return false;
        if (!read()) {
            if (failure_.empty()) ask();
            return false;
        }
        ++number_;
        too_long_ = false;
        while (gcount_ > 0 && in_.fail()) {  // the buffer is full: the line goes on
            too_long_ = true;
            if (bounds_.refuse_long_lines) failure_ = too_long_text(number_, bounds_);
            if (!failure_.empty()) return false;
            in_.clear();
            if (!ask()) return false;
            if (!read()) break;
        }
        if (!failure_.empty()) return false;
        line_ = too_long_
                    ? std::string_view()
                    : std::string_view(buffer_.data(),
                                       static_cast<size_t>(in_.eof() ? gcount_ : gcount_ - 1));
        if (++lines_since_ >= 1024 || bytes_since_ >= (1 << 20)) return ask();
        return true;
    }

    std::string_view line() const { return line_; }
    long number() const { return number_; }
    bool too_long() const { return too_long_; }
    const std::string& failure() const { return failure_; }

private:
    // One piece of a line into the buffer; false when nothing was left. The
    // line's own bound is the buffer's; the input's is counted.
    bool read() {
        in_.getline(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        gcount_ = in_.gcount();
        bytes_since_ += static_cast<size_t>(gcount_);
        const bool line_end = !in_.fail() && !in_.eof();  // taken, but not stored
        count_.take_line(static_cast<size_t>(gcount_) - (line_end ? 1 : 0), line_end);
        if (count_.file_too_large()) {
            failure_ = "it is longer than " + std::to_string(bounds_.most_bytes) + " bytes";
            return false;
        }
        return !(gcount_ == 0 && in_.fail());
    }

    bool ask() {
        lines_since_ = 0;
        bytes_since_ = 0;
        if (bounds_.give_up) failure_ = bounds_.give_up();
        return failure_.empty();
    }

    std::istream& in_;
    const Bounds& bounds_;
    std::vector<char> buffer_;
    std::streamsize gcount_ = 0;
    std::string_view line_;
    long number_ = 0;
    bool too_long_ = false;
    size_t lines_since_ = 0, bytes_since_ = 0;
    formats::BoundedCount count_;
    std::string failure_;
};

Extracted by_regex(std::istream& in, const Locator& where, const Bounds& b) {
    if (!where.regex) return {std::nullopt, "the regular expression was not compiled"};
    Lines lines(in, b);
    while (lines.next()) {
        if (lines.too_long())
            return {std::nullopt, too_long_text(lines.number(), b) + ", too long to search"};
        const re2::StringPiece line(lines.line().data(), lines.line().size());
        std::string found;
        if (!RE2::PartialMatch(line, *where.regex, &found)) continue;
        if (auto x = number_in(found)) return {x, ""};
        return {std::nullopt,
                "the match " + quoted(found) + " of " + quoted(where.pattern) + " is not a number"};
    }
    if (!lines.failure().empty()) return {std::nullopt, lines.failure()};
    return {std::nullopt, "no line matches " + quoted(where.pattern)};
}

Extracted by_position(std::istream& in, const Locator& where, const Bounds& b) {
    Lines lines(in, b);
    while (lines.number() < where.line && lines.next()) {
    }
    if (!lines.failure().empty()) return {std::nullopt, lines.failure()};
    if (lines.number() < where.line)
        return {std::nullopt, "there is no line " + std::to_string(where.line) + " (only " +
                                  std::to_string(lines.number()) + ")"};
    if (lines.too_long()) return {std::nullopt, too_long_text(lines.number(), b)};
    const auto words = words_of(lines.line());
    const std::string at =
        "line " + std::to_string(where.line) + " word " + std::to_string(where.word);
    if (static_cast<size_t>(where.word) > words.size())
        return {std::nullopt, "line " + std::to_string(where.line) + " has " +
                                  std::to_string(words.size()) +
                                  (words.size() == 1 ? " word" : " words") + ", word " +
                                  std::to_string(where.word) + " was asked for"};
    const std::string w(words[static_cast<size_t>(where.word) - 1]);
    if (auto x = number_in(w)) return {x, ""};
    return {std::nullopt, at + " " + quoted(w) + " is not a number"};
}

// A row's two columns; nothing when either is missing or not a number.
std::optional<Point> point_of(const std::vector<std::string_view>& words, int x_column,
                              int y_column) {
    const auto column = static_cast<size_t>(std::max(x_column, y_column));
    if (words.size() < column) return std::nullopt;
    const auto x = number_in(std::string(words[static_cast<size_t>(x_column) - 1]));
    const auto y = number_in(std::string(words[static_cast<size_t>(y_column) - 1]));
    if (!x || !y) return std::nullopt;
    return Point{*x, *y};
}

bool all_numbers(const std::vector<std::string_view>& words) {
    for (std::string_view w : words)
        if (!number_in(std::string(w))) return false;
    return !words.empty();
}

// A value the program could not compute, written where a row belongs.
std::string not_finite_row(const std::vector<std::string_view>& words, const Series& s) {
    if (words.size() < static_cast<size_t>(std::max(s.x_column, s.y_column))) return "";
    const std::string_view x = words[static_cast<size_t>(s.x_column) - 1];
    const std::string_view y = words[static_cast<size_t>(s.y_column) - 1];
    const std::string why_x = not_finite(x), why_y = not_finite(y);
    if ((why_x.empty() && !number_in(std::string(x))) ||
        (why_y.empty() && !number_in(std::string(y))) || (why_x.empty() && why_y.empty()))
        return "";
    const bool in_x = !why_x.empty();
    return "column " + std::to_string(in_x ? s.x_column : s.y_column) + " holds " +
           quoted(std::string(in_x ? x : y)) + ", " + (in_x ? why_x : why_y);
}

// The text lines before the first row, the last few, as words: a paged
// output repeats them between its rows.
class Headings {
public:
    void add(const std::vector<std::string_view>& words) {
        const std::string h = joined(words);
        if (h.size() > 1024) return;
        if (seen_.size() == 16) seen_.erase(seen_.begin());
        seen_.push_back(h);
    }
    bool repeats(const std::vector<std::string_view>& words) const {
        return std::find(seen_.begin(), seen_.end(), joined(words)) != seen_.end();
    }

private:
    static std::string joined(const std::vector<std::string_view>& words) {
        std::string out;
        for (std::string_view w : words) out.append(w).push_back(' ');
        return out;
    }
    std::vector<std::string> seen_;
};

}  // namespace

std::string each_row(std::istream& table, const Series& s, const Bounds& bounds,
                     const std::function<std::string(const Point&, long)>& take) {
    Bounds b = bounds;
    b.refuse_long_lines = true;  // a row too long to hold fails, so it is not read on
    Lines lines(table, b);
    const int column = std::max(s.x_column, s.y_column);
    Headings headings;
    bool rows = false;
    long loose = 0;  // the first text line after the rows that is no heading
    while (lines.next()) {
        const auto words = words_of(lines.line());
        if (words.empty() || words.front().front() == '#') continue;
        if (const auto row = point_of(words, s.x_column, s.y_column)) {
            if (loose > 0)
                return "line " + std::to_string(loose) + " holds no numbers in columns " +
                       std::to_string(s.x_column) + " and " + std::to_string(s.y_column) +
                       ", between rows that do";
            rows = true;
            std::string failed = take(*row, lines.number());
            if (!failed.empty()) return failed;
            continue;
        }
        if (words.size() < static_cast<size_t>(column) && all_numbers(words))
            return "line " + std::to_string(lines.number()) + " has " +
                   std::to_string(words.size()) + (words.size() == 1 ? " column" : " columns") +
                   ", column " + std::to_string(column) + " was asked for";
        const std::string bad = not_finite_row(words, s);
        if (!bad.empty()) return "line " + std::to_string(lines.number()) + ": " + bad;
        if (!rows)
            headings.add(words);
        else if (loose == 0 && !headings.repeats(words))
            loose = lines.number();
    }
    return lines.failure();
}

Extracted find_number(std::istream& in, const Locator& where, const Bounds& bounds) {
    return where.by_regex ? by_regex(in, where, bounds) : by_position(in, where, bounds);
}

Extracted find_number(std::istream& in, const Locator& where) {
    return find_number(in, where, Bounds{});
}

DataPoints read_points(std::istream& in, int x_column, int y_column,
                       const std::function<bool()>& stop) {
    return read_points(in, x_column, y_column, 0, stop);
}

// Ordinary numbers as they always read ("0.500000"); one of a magnitude
// whose fixed form would run to hundreds of digits in its short form, so a
// message stays a line.
std::string message_number(double x) {
    if (std::fabs(x) < 1e15) return std::to_string(x);
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

namespace {

// A tiny error would make a residual overflow: below this it is refused.
constexpr double smallest_sigma = 1e-150;

std::string sigma_failure(const std::vector<std::string_view>& words, int column, long line,
                          Point& p) {
    const auto c = static_cast<size_t>(column);
    const auto sigma = words.size() < c ? std::nullopt : number_in(std::string(words[c - 1]));
    if (!sigma || !(*sigma >= smallest_sigma) || !std::isfinite(*sigma))
        return "line " + std::to_string(line) + " holds no positive standard error in column " +
               std::to_string(column);
    p.sigma = *sigma;
    return "";
}

}  // namespace

DataPoints read_points(std::istream& in, int x_column, int y_column, int sigma_column,
                       const std::function<bool()>& stop) {
    DataPoints out;
    Bounds b;
    b.refuse_long_lines = true;
    b.most_bytes = longest_data_file;
    const char* const stopped = "the reading was stopped";
    b.give_up = [&]() -> std::string { return stop && stop() ? stopped : ""; };
    Lines lines(in, b);
    // Asked at each line as well, since a pipe may give one line a second.
    while (lines.next()) {
        if (stop && stop()) return {{}, stopped};
        const auto words = words_of(lines.line());
        auto p = point_of(words, x_column, y_column);
        if (!p) continue;
        if (sigma_column > 0) {
            std::string failed = sigma_failure(words, sigma_column, lines.number(), *p);
            if (!failed.empty()) return {{}, failed};
        }
        out.points.push_back(*p);
    }
    if (!lines.failure().empty()) return {{}, lines.failure()};
    std::stable_sort(out.points.begin(), out.points.end(),
                     [](const Point& a, const Point& b) { return a.x < b.x; });
    return out;
}

std::vector<Point> read_points(std::istream& in, int x_column, int y_column) {
    return read_points(in, x_column, y_column, nullptr).points;
}

// Walks table and points together: each measured x is met between two
// neighbouring rows of the table, so that only those two rows are kept. The
// table is read to its end all the same, so that an x that falls back after
// the last measured point is seen too.
Extracted series_deviation(std::istream& table, const Series& s, const std::vector<Point>& measured,
                           const Bounds& bounds, std::vector<Compared>* compared) {
    if (measured.empty()) return {std::nullopt, "no measured points"};
    std::optional<Point> before;
    size_t next = 0;
    double sum = 0;
    const std::string failed = each_row(table, s, bounds, [&](const Point& row, long line) {
        if (before && row.x <= before->x)
            return "x does not rise in " + s.table + " at x = " + message_number(row.x) +
                   " (line " + std::to_string(line) + ")";
        for (; next < measured.size() && measured[next].x <= row.x; ++next) {
            const Point& m = measured[next];
            double y = row.y;
            if (m.x < row.x) {
                if (!before)
                    return "the measured x = " + message_number(m.x) +
                           " lies before the simulated series";
                y = before->y + (row.y - before->y) * (m.x - before->x) / (row.x - before->x);
            }
            const double d = (y - m.y) / m.sigma;
            sum += d * d;
            if (compared) compared->push_back({m.x, m.y, y});
        }
        before = row;
        return std::string();
    });
    if (!failed.empty()) return {std::nullopt, failed};
    if (!before)
        return {std::nullopt, "no line holds numbers in columns " + std::to_string(s.x_column) +
                                  " and " + std::to_string(s.y_column)};
    if (next < measured.size())
        return {std::nullopt, "the measured x = " + message_number(measured[next].x) +
                                  " lies beyond the simulated series, which ends at x = " +
                                  message_number(before->x)};
    // Finite rows far apart can still overflow on the way.
    const double mean = sum / static_cast<double>(measured.size());
    if (!std::isfinite(mean)) return {std::nullopt, "the deviation is not a finite number"};
    return {mean, ""};
}

Extracted series_deviation(std::istream& table, const Series& series,
                           const std::vector<Point>& measured, const Bounds& bounds) {
    return series_deviation(table, series, measured, bounds, nullptr);
}

Extracted series_deviation(std::istream& table, const Series& series,
                           const std::vector<Point>& measured) {
    return series_deviation(table, series, measured, Bounds{}, nullptr);
}

}  // namespace evolvo::coupling
