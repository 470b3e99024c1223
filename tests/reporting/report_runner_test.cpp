// The query runner over definitions made for the test: sort order of numeric and text columns,
// ties, NULL values, reports without totals, and the export cap.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reporting/report_definitions.hpp"
#include "reporting/report_runner.hpp"
#include "reporting/report_sql_functions.hpp"
#include "support/command_harness.hpp"

namespace tavrel::reporting {
namespace {

// A report over literal rows (id, employee_id, label, amount) with a text and a minutes column.
ReportDefinition literal_report(const std::string& rows, bool total = true) {
  // The label column is plain text and is never totalled. Whether the minutes column is totalled
  // follows the total argument.
  ReportDefinition definition;
  definition.code = "literal";
  definition.columns = {ReportColumn{"label", {"Libellé", "التسمية"}, ColumnKind::Text, false},
                        ReportColumn{"amount", {"Durée (min)", "المدة (دقيقة)"}, ColumnKind::Minutes, total}};
  definition.default_sort = "label";
  // column1 to column4 are the names SQLite gives to the columns of a VALUES list. rows must be
  // comma-separated parenthesised tuples.
  definition.sql = "SELECT column1 AS id,column2 AS employee_id,column3 AS label,column4 AS amount FROM (VALUES" +
                   rows + ")";
  return definition;
}

Request request_sorted_by(const std::string& sort, bool descending) {
  Request request;
  request.code = "literal";
  request.page = 1;
  // A page size of 100 holds every literal row on page 1, so the order seen is the complete order.
  request.pageSize = 100;
  request.sort = sort;
  request.descending = descending;
  request.language = "fr";
  return request;
}

std::vector<std::string> ids(const ReportPreview& preview) {
  std::vector<std::string> out;
  for (const auto& row : preview.rows) out.push_back(row.id);
  return out;
}

class ReportRunnerTest : public ::testing::Test {
 protected:
  test_support::CommandHarness harness_;
  // This member is initialised after harness_ because it is declared after it, so harness_ exists
  // when connect is called.
  database::DbConnection connection_ = harness_.connect();
};

TEST_F(ReportRunnerTest, SortsNumbersByValueTextWithoutCaseAndTiesById) {
  const auto definition =
      literal_report("('r1',NULL,'abc',10),('r2','e2','ABC',9),('r3',NULL,'b',-5),('r4',NULL,'a',3),('r5',NULL,'B',9)");
  struct Case {
    std::string sort;
    bool descending;
    std::vector<std::string> order;
  };
  // Text compares without case. Ties are broken by id ascending even when descending, so "b" and
  // "B" give r3 before r5 in both directions.
  const std::vector<Case> cases = {
      {"amount", false, {"r3", "r4", "r2", "r5", "r1"}},  // -5, 3, 9, 9, 10
      {"amount", true, {"r1", "r2", "r5", "r4", "r3"}},   // equal values by id ascending in both directions
      {"label", false, {"r4", "r1", "r2", "r3", "r5"}},   // a, abc = ABC, b = B
      {"label", true, {"r3", "r5", "r1", "r2", "r4"}},
  };
  for (const auto& c : cases) {
    auto preview = run_report_query(connection_.connection, request_sorted_by(c.sort, c.descending), definition,
                                    Filters{}, RunMode::Preview);
    ASSERT_TRUE(preview.ok()) << c.sort;
    EXPECT_EQ(ids(preview.value()), c.order) << c.sort << (c.descending ? " descending" : "");
    ASSERT_EQ(preview->totals.size(), 1u);
    // The total is 10 + 9 - 5 + 3 + 9 = 26 whatever the sort.
    EXPECT_EQ(preview->totals[0].value, "26");
  }
  auto preview = run_report_query(connection_.connection, request_sorted_by("label", false), definition, Filters{},
                                  RunMode::Preview);
  ASSERT_TRUE(preview.ok());
  // In ascending label order, row 0 is r4, whose NULL employee_id becomes nullopt, and row 2 is
  // r2.
  EXPECT_EQ(preview->rows[0].employee_id, std::nullopt);
  EXPECT_EQ(preview->rows[2].employee_id, "e2");
}

TEST_F(ReportRunnerTest, NullCellsAreEmptyButANullSortedNumberFails) {
  // total is false here, so the minutes column has no total.
  const auto definition = literal_report("('r1',NULL,NULL,1),('r2',NULL,'x',NULL)", false);
  auto by_label = run_report_query(connection_.connection, request_sorted_by("label", false), definition, Filters{},
                                   RunMode::Preview);
  ASSERT_TRUE(by_label.ok());
  // NULL label and NULL amount both come back as empty cells, and sorting by label succeeds.
  EXPECT_EQ(by_label->rows[0].cells, (std::vector<std::string>{"", "1"}));
  EXPECT_EQ(by_label->rows[1].cells, (std::vector<std::string>{"x", ""}));
  EXPECT_TRUE(by_label->totals.empty());

  testing::internal::CaptureStderr();
  // Sorting by a column whose value is NULL makes the query fail with a logged database error.
  auto by_amount = run_report_query(connection_.connection, request_sorted_by("amount", false), definition,
                                    Filters{}, RunMode::Preview);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Application database operation failed\n");
  ASSERT_FALSE(by_amount.ok());
  EXPECT_EQ(by_amount.error(), ServiceError::Database);
  // The failure must leave no transaction open on the shared connection.
  EXPECT_FALSE(connection_.connection.in_transaction());
}

TEST_F(ReportRunnerTest, ExportStopsAboveTenThousandRows) {
  auto counted = [](int rows) {
    ReportDefinition definition = literal_report("('x',NULL,'x',1)");
    // The recursive query yields i from 1 to rows, with ids printf'd as r00001 and so on.
    definition.sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(rows) +
                     ") SELECT printf('r%05d',i) AS id,NULL AS employee_id,'x' AS label,i AS amount FROM n";
    return definition;
  };
  // Exactly 10,000 rows are still allowed: one page holding every row.
  auto exact = run_report_query(connection_.connection, request_sorted_by("amount", false), counted(10'000),
                                Filters{}, RunMode::Export);
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact->rows.size(), 10'000u);
  EXPECT_EQ(exact->total, 10'000u);
  EXPECT_EQ(exact->page, 1u);

  testing::internal::CaptureStderr();
  // 10,001 rows is refused with ExportLimit. The limit is not logged as an error, so stderr stays
  // empty.
  auto over = run_report_query(connection_.connection, request_sorted_by("amount", false), counted(10'001), Filters{},
                               RunMode::Export);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), ServiceError::ExportLimit);
  EXPECT_FALSE(connection_.connection.in_transaction());
}

// The reports over day summaries read a period's days through an index on the date, whether the
// statement counts or pages, instead of every summary of every employee.
TEST_F(ReportRunnerTest, DaySummaryReportsSearchThePeriodByDate) {
  // The report statements call these custom SQL functions, so they must be registered before
  // prepare.
  ASSERT_TRUE(register_dashboard_sum(connection_.connection));
  ASSERT_TRUE(register_report_sort(connection_.connection));
  Filters filters;
  filters.dateFrom = "2026-03-02";
  filters.dateTo = "2026-03-06";
  // Only the four reports built on day summaries are checked.
  for (const auto& definition : build_report_catalog()) {
    if (definition.code != "daily_attendance" && definition.code != "late_arrivals" &&
        definition.code != "overtime" && definition.code != "monthly_attendance") {
      continue;
    }
    Request request = request_sorted_by(definition.default_sort, false);
    request.code = definition.code;
    // Both the count statement and a page statement of 25 rows at offset 0 must use the date
    // index.
    for (const std::string& sql : {report_count_statement(definition), report_page_statement(definition, request, 25, 0)}) {
      auto plan = connection_.connection.prepare_uncached("EXPLAIN QUERY PLAN " + sql);
      bind_report_parameters(plan, filters, "fr");
      std::string details;
      while (plan.step()) details += plan.get_text(3) + "\n";
      // The plan must show a range search on date_key bound by both filter dates.
      EXPECT_NE(details.find("date_key>? AND date_key<?"), std::string::npos) << definition.code << "\n" << details;
    }
  }
}

}  // namespace
}  // namespace tavrel::reporting
