// list_users writes its answer straight to text: the text is byte for byte the dump of the list
// built as a document (access::list_users and to_json), and a name that is not UTF-8 (a file
// changed by hand) fails both alike, with the command's own text.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "access/user_accounts.hpp"
#include "core/json.hpp"
#include "support/command_harness.hpp"
#include "support/seed.hpp"

namespace tavrel {
namespace {

// The answer of a synchronous command exactly as handle_invoke gives it.
invoke::InvokeAnswer invoke_as_is(test_support::CommandHarness& harness, const std::string& name) {
  std::optional<invoke::InvokeAnswer> answer;
  invoke::handle_invoke(harness.context, name, invoke::InvokeBody{invoke::InvokeBody::Kind::Json, "{}"},
                        [&](invoke::InvokeAnswer given) { answer = std::move(given); });
  if (!answer) throw std::runtime_error("no answer from " + name);
  return std::move(*answer);
}

// The answer the list built as a document gives: its dump, or the list's failure as an error text.
std::pair<bool, std::string> document_answer(database::Connection& connection) {
  auto users = access::list_users(connection);
  if (!users) return {false, Json(users.error()).dump()};
  Json list = Json::array();
  for (const auto& user : *users) list.push_back(access::to_json(user));
  return {true, list.dump()};
}

TEST(UserListTextTest, AnswerTextIsTheDumpOfTheDocument) {
  struct Case {
    const char* name;
    std::string full_name_sql;  // an SQL expression
    bool listed = true;
  };
  const std::vector<Case> cases = {
      {"only the signed-in reader", ""},
      {"Arabic", "'ليلى بن علي'"},
      {"quotes and backslashes", R"('Said "the boss" \ O''Neil /')"},
      {"control characters", "'tab' || char(9) || 'line' || char(10) || 'nul' || char(1) || char(31) || char(127)"},
      {"accents and a 4-byte letter", "'Zoé « Ça » 𝄞'"},
      {"not UTF-8", "CAST(X'41FF42' AS TEXT)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::CommandHarness harness;
    auto connection = harness.connect();
    auto& sql = connection.connection;
    const auto reader = test_support::seed_signed_in_user(sql, "Lecteurs", "lecteur");
    test_support::seed_grant(sql, reader.role_id, "users.view");
    harness.set_session(reader.session_id);
    if (!c.full_name_sql.empty()) {
      sql.exec("INSERT INTO users(id,role_id,full_name,username,password_hash,is_active) VALUES('u-2','" +
               reader.role_id + "'," + c.full_name_sql + ",'second','x',0)");
    }
    const auto expected = document_answer(sql);
    const invoke::InvokeAnswer answer = invoke_as_is(harness, "list_users");
    std::string text;
    answer.append_value_text(text);
    EXPECT_EQ(answer.ok, expected.first);
    EXPECT_EQ(answer.ok, c.listed);
    EXPECT_EQ(text, expected.second);
    if (!c.listed) {
      EXPECT_EQ(text, R"("Unable to complete the requested operation.")");
    }
  }
}

}  // namespace
}  // namespace tavrel
