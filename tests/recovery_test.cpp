// The remedy kestrel says after a report at a terminal is the one the
// README's table of reports gives, row by row.
#include "rules/recovery.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace kestrel::rules {
namespace {

// The README's table of reports (under its "## Reports" heading): each
// numbered row's last cell, its backticks dropped.
std::map<int, std::string> readme_remedies() {
    std::ifstream readme(KESTREL_README);
    std::map<int, std::string> remedies;
    bool in_reports = false;
    for (std::string row; std::getline(readme, row);) {
        if (row.starts_with("## ")) in_reports = row == "## Reports";
        if (!in_reports || !row.starts_with("| ") || row.size() < 3 || row[2] < '0' || row[2] > '9')
            continue;
        const std::size_t last = row.rfind(" | ");
        const std::size_t end = row.rfind(" |");
        if (last == std::string::npos || end <= last) continue;
        std::string remedy;
        for (const char c : row.substr(last + 3, end - last - 3)) {
            if (c != '`') remedy += c;
        }
        remedies[std::stoi(row.substr(2))] = remedy;
    }
    return remedies;
}

TEST(ReportRemedy, IsTheReadmeTablesRemedyForEveryReport) {
    const std::map<int, std::string> readme = readme_remedies();
    ASSERT_EQ(readme.size(), std::size(reports_with_remedies));
    for (const records::Report report : reports_with_remedies) {
        const int number = static_cast<int>(report);
        SCOPED_TRACE("report " + std::to_string(number));
        ASSERT_TRUE(readme.contains(number));
        EXPECT_EQ(report_remedy(report), readme.at(number));
    }
}

}  // namespace
}  // namespace kestrel::rules
