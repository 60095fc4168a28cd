/*
 * Cuts text with {{...}} holes into literal pieces and placeholders, and later joins the pieces
 * again with parameter values in the holes. Parsing refuses malformed placeholders and formats
 * with a ConfigError that carries the line, and the later steps hand the stored formats to
 * snprintf relying on that. Names are checked against the parameters in a step of their own, which
 * has to come before rendering, because rendering leaves out a placeholder that matches no
 * parameter. A separate path works out how a value looks to the model, by printing it through the
 * bare conversion and reading it back.
 */
#include "coupling/template.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "coupling/configuration.h"

namespace evolvo::coupling {

namespace {

int line_at(const std::string& text, size_t at, int first_line) {
    int line = first_line;
    for (size_t i = 0; i < at; ++i)
        if (text[i] == '\n') ++line;
    return line;
}

// Digits from i on, as a number that stops growing past the limit.
long digits_at(const std::string& f, size_t& i) {
    // "1000000" stops growing at 100, which still shows the caller that the limit of 64 is passed,
    // and no run of digits can overflow. i moves past all the digits regardless.
    long n = 0;
    for (; i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])); ++i)
        if (n <= longest_format_field) n = 10 * n + (f[i] - '0');
    return n;
}

// The conversion of a format: '%', flags, width, precision, one of eEfFgGaA.
size_t conversion_end(const std::string& f, size_t at, long& width, long& precision) {
    // strchr also matches the NUL that ends its list, so a NUL in f is ruled out before the
    // lookup.
    size_t i = at + 1;
    while (i < f.size() && f[i] != '\0' && std::strchr("-+ #0", f[i])) ++i;
    width = digits_at(f, i);
    precision = 0;
    if (i < f.size() && f[i] == '.') {
        ++i;
        precision = digits_at(f, i);
    }
    // A "*" or a length modifier such as "l" matches nothing here and gives npos, so an accepted
    // conversion takes exactly one double.
    if (i < f.size() && f[i] != '\0' && std::strchr("eEfFgGaA", f[i])) return i + 1;
    return std::string::npos;
}

// The unit of the last digit that one conversion writes for v: printf's own
// rules, with %g's exponent as printf finds it (after rounding).
double last_digit_unit(const std::string& conversion, double v) {
    long width = 0, precision = 0;
    conversion_end(conversion, 0, width, precision);
    // conversion_end returns precision 0 both for ".0" and for no precision, which printf treats
    // differently, so the point itself is looked for.
    const bool given = conversion.find('.') != std::string::npos;
    const char kind =
        static_cast<char>(std::tolower(static_cast<unsigned char>(conversion.back())));
    if (!std::isfinite(v)) return 0;
    // A hexadecimal digit is worth four bits: %.2a of 1.0 has the unit 2^(0 - 8). Without a
    // precision %a writes the value exactly, hence 0.
    if (kind == 'a')
        return given
                   ? std::ldexp(1.0, (v == 0 ? 0 : std::ilogb(v)) - 4 * static_cast<int>(precision))
                   : 0;
    if (!given) precision = 6;
    if (kind == 'f') return std::pow(10.0, -static_cast<double>(precision));
    if (kind == 'g' && precision == 0) precision = 1;
    const long digits = kind == 'g' ? precision - 1 : precision;
    char text[128];
    // Printing lets the rounding settle the exponent. For 9.996 under %.3g, digits is 2 and the
    // text 1.00e+01, so the unit is 10^(1 - 2) = 0.1; the exponent before rounding would give
    // 0.01.
    std::snprintf(text, sizeof text, "%.*e", static_cast<int>(digits), v);
    const char* e = std::strchr(text, 'e');
    const long exponent = e ? std::atol(e + 1) : 0;
    return std::pow(10.0, static_cast<double>(exponent - digits));
}

// Where the next conversion from i begins ("%%" is a percent sign, no
// conversion); npos when there is none.
size_t next_conversion(const std::string& f, size_t i) {
    for (; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        return i;
    }
    return std::string::npos;
}

// The one conversion of a checked format, alone.
std::string conversion_of(const std::string& f) {
    // Literal text around the conversion is left off, since strtod in written_by would stop at a
    // prefix such as "x=".
    for (size_t i = next_conversion(f, 0); i != std::string::npos; i = next_conversion(f, i + 1)) {
        long width = 0, precision = 0;
        const size_t end = conversion_end(f, i, width, precision);
        if (end != std::string::npos) return f.substr(i, end - i);
    }
    return "%.17g";
}

// "%.2f" turns 3.14159 into the value 3.14 with the unit 0.01.
Written written_by(const std::string& format, double value) {
    if (format.empty()) return {value, 0};
    const std::string conversion = conversion_of(format);
    // %f of a large value may run to some 400 characters.
    std::string text(512, '\0');
    std::snprintf(text.data(), text.size(), conversion.c_str(), value);
    return {std::strtod(text.c_str(), nullptr), last_digit_unit(conversion, value)};
}

}  // namespace

Written written(const std::vector<Template>& files, const Template& command,
                const std::string& name, double value) {
    Written coarsest{value, 0};
    const auto look = [&](const Template& t) {
        for (const Placeholder& p : t.holes) {
            if (p.name != name) continue;
            const Written w = written_by(p.format, value);
            // Strictly greater: of equal units the first stays, and a placeholder with unit 0
            // never replaces the unrounded value.
            if (w.unit > coarsest.unit) coarsest = w;
        }
    };
    for (const Template& t : files) look(t);
    look(command);
    return coarsest;
}

std::string format_problem(const std::string& f) {
    // snprintf would stop at a NUL byte, where this check goes on: a "%" and
    // a NUL would reach it as a bare "%".
    if (f.find('\0') != std::string::npos) return "the format " + quoted(f) + " holds a NUL byte";
    int conversions = 0;
    for (size_t i = next_conversion(f, 0); i != std::string::npos; i = next_conversion(f, i)) {
        long width = 0, precision = 0;
        const size_t end = conversion_end(f, i, width, precision);
        if (end == std::string::npos)
            return "the format " + quoted(f) + " has a conversion other than one of %e %f %g %a";
        // A longer field only pads or prints digits below the double's own,
        // and a huge one asks snprintf for gigabytes.
        if (width > longest_format_field || precision > longest_format_field)
            return "the format " + quoted(f) + " has a " +
                   (width > longest_format_field ? "width" : "precision") + " beyond " +
                   std::to_string(longest_format_field);
        ++conversions;
        // The search resumes behind the conversion, so "%.2f %.2f" counts 2 and is refused, as is
        // "%%" alone with 0.
        i = end;
    }
    if (conversions != 1)
        return "the format " + quoted(f) + " must have exactly one conversion such as %.6e";
    return "";
}

Template parse_template(const std::string& text, const std::string& file, int first_line) {
    Template t;
    t.file = file;
    // "x = {{A:%.2f}};" gives the texts "x = " and ";" around one hole with the name A and the
    // format "%.2f".
    size_t from = 0;
    for (size_t open; (open = text.find("{{", from)) != std::string::npos;) {
        const int line = line_at(text, open, first_line);
        const size_t close = text.find("}}", open + 2);
        // On a last line without a newline, find returns npos, which is not below close, so the
        // placeholder still counts as closed.
        if (close == std::string::npos || text.find('\n', open) < close)
            throw ConfigError(
                file, line,
                "the placeholder " +
                    quoted(text.substr(open, std::min(text.find('\n', open) - open, size_t{64}))) +
                    " is not closed by }} on its line");
        const std::string inside = text.substr(open + 2, close - open - 2);
        const size_t colon = inside.find(':');
        Placeholder p{inside.substr(0, colon),
                      colon == std::string::npos ? "" : inside.substr(colon + 1), line};
        if (p.name.empty() || p.name.find_first_of(" \t") != std::string::npos)
            throw ConfigError(file, line,
                              "the placeholder {{" + cut(inside) + "}} names no parameter");
        // The test is for the colon, not for a non-empty format: "{{A:}}" is refused for having no
        // conversion, so an empty stored format means that no colon was written.
        if (colon != std::string::npos) {
            const std::string problem = format_problem(p.format);
            if (!problem.empty()) throw ConfigError(file, line, problem);
        }
        t.texts.push_back(text.substr(from, open - from));
        t.holes.push_back(p);
        from = close + 2;
    }
    // Added even when empty, which keeps texts one longer than holes; render indexes texts[i + 1]
    // on the strength of it.
    t.texts.push_back(text.substr(from));
    return t;
}

void check_placeholders(const Template& t, const std::vector<std::string>& names,
                        const std::string& names_from) {
    for (const Placeholder& p : t.holes) {
        bool known = false;
        // Names must match exactly, upper and lower case included.
        for (const std::string& n : names) known = known || n == p.name;
        if (!known)
            throw ConfigError(
                t.file, p.line,
                "the placeholder {{" + cut(p.name) + "}} names no parameter of " + names_from);
    }
}

bool uses(const Template& t, const std::string& name) {
    for (const Placeholder& p : t.holes)
        if (p.name == name) return true;
    return false;
}

std::string render(const Template& t, const std::vector<evolvo::sim::Parameter>& parameters) {
    // Needs a template from parse_template; one that is default-constructed has no texts[0].
    std::string out = t.texts[0];
    for (size_t i = 0; i < t.holes.size(); ++i) {
        const Placeholder& p = t.holes[i];
        for (const evolvo::sim::Parameter& q : parameters) {
            if (q.name != p.name) continue;
            if (p.format.empty()) {
                out += q.value_text;
            } else {
                // The first call only measures, so that wide output is not cut. The buffer has one
                // char more for the NUL that snprintf writes, and pop_back takes it off again.
                const int n = std::snprintf(nullptr, 0, p.format.c_str(), q.value);
                std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
                if (n < 0 ||
                    std::snprintf(text.data(), text.size(), p.format.c_str(), q.value) != n)
                    throw std::runtime_error("the placeholder {{" + p.name + ":" + p.format +
                                             "}} cannot be formatted");
                text.pop_back();
                out += text;
            }
            // The first parameter of that name wins; a duplicate would otherwise be appended as
            // well.
            break;
        }
        out += t.texts[i + 1];
    }
    return out;
}

}  // namespace evolvo::coupling
