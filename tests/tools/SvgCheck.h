// A small well-formedness check of the SVG documents the record tool writes.

#ifndef GNDECODER_TESTS_TOOLS_SVGCHECK_H_
#define GNDECODER_TESTS_TOOLS_SVGCHECK_H_

#include <string>
#include <vector>

namespace gn::test {

// Whether every element of `svg` is closed in order; `problem` tells the first fault. No
// attribute of the tool's documents contains '<' or '>'.
inline bool WellFormedSvg(const std::string& svg, std::string& problem) {
    std::vector<std::string> open;
    std::size_t position = 0;
    while ((position = svg.find('<', position)) != std::string::npos) {
        const std::size_t end = svg.find('>', position);
        if (end == std::string::npos) {
            problem = "unterminated tag";
            return false;
        }
        const std::string tag = svg.substr(position + 1, end - position - 1);
        position = end + 1;
        if (tag.empty() || tag[0] == '?' || tag[0] == '!') {
            continue;
        }
        if (tag[0] == '/') {
            if (open.empty() || open.back() != tag.substr(1)) {
                problem = "unexpected </" + tag.substr(1) + ">";
                return false;
            }
            open.pop_back();
        } else if (tag.back() != '/') {
            open.push_back(tag.substr(0, tag.find(' ')));
        }
    }
    if (!open.empty()) {
        problem = "<" + open.back() + "> not closed";
        return false;
    }
    if (svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\"") == std::string::npos) {
        problem = "no svg root element";
        return false;
    }
    return true;
}

}  // namespace gn::test

#endif  // GNDECODER_TESTS_TOOLS_SVGCHECK_H_
