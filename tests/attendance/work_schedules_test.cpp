// Work schedules saved and listed through the invoke path: the header and weekday checks, the
// default flag, the order of the list and the audit rows.

#include <algorithm>
#include <string>
#include <vector>

#include "attendance/attendance_test_support.hpp"

namespace tavrel {
namespace {

using attendance_testing::AttendanceCommandsFixture;
using attendance_testing::SignedInUser;

using attendance_testing::kSeedSchedule;

// Fixture for saving and listing schedules as admin_.
class WorkSchedules : public AttendanceCommandsFixture {
 protected:
  // A schedule as the screen sends it: every weekday field, Monday to Friday 08:30-17:30 with an
  // hour's break, the weekend off.
  static Json full_schedule(const std::string& name) {
    Json payload = {{"name", name}};
    for (const char* day : {"monday", "tuesday", "wednesday", "thursday", "friday"}) {
      const std::string prefix = day;
      payload[prefix + "_start"] = "08:30";
      payload[prefix + "_end"] = "17:30";
      payload[prefix + "_break_minutes"] = 60;
      payload[prefix + "_is_workday"] = true;
    }
    for (const char* day : {"saturday", "sunday"}) {
      const std::string prefix = day;
      payload[prefix + "_start"] = nullptr;
      payload[prefix + "_end"] = nullptr;
      payload[prefix + "_break_minutes"] = 0;
      payload[prefix + "_is_workday"] = false;
    }
    return payload;
  }

  Json save(const Json& payload) { return call(admin_, "save_work_schedule", {{"payload", payload}}); }
  // value() gives the ok value, here the array of listed schedules.
  Json list() { return value(admin_, "list_work_schedules"); }

  // Schedules and audit rows: what a refused save could have touched.
  std::string footprint() {
    // Reads as "schedules/ids of default schedules/attendance audit rows"; the middle part shows
    // whether a refused save moved the default flag.
    return one("SELECT (SELECT COUNT(*) FROM work_schedules) || '/' || "
               "(SELECT group_concat(id) FROM work_schedules WHERE is_default = 1) || '/' || "
               "(SELECT COUNT(*) FROM audit_logs WHERE module = 'attendance')");
  }

  // The answer of a call whose arguments are sent as this very text.
  Json call_text(const SignedInUser& user, const std::string& command, const std::string& args) {
    // Sends the arguments as raw text, so number forms that a Json value would rewrite reach the
    // decoder unchanged.
    harness_.set_session(user.session_id);
    return Json::parse(harness_.wire(command, args));
  }
};

TEST_F(WorkSchedules, TheHeaderAndEachWeekdayAreCheckedAsTheyWillBeStored) {
  struct Case {
    std::string label;
    Json changes;       // merged into a full schedule; a null value removes the key
    std::string error;  // empty when the save is accepted
  };
  const std::string kMidnight =
      "Les horaires traversant minuit nécessitent un traitement spécifique et ne sont pas pris en charge.";
  // 10080 is 7 × 1440, the minutes in a week, and one more is refused; grace periods stop at 1440.
  // A start and end in the same minute count as crossing midnight, since 08:30:45 is not after
  // 08:30:00 at minute precision. A break equal to the 540-minute span passes, 541 fails; rest-day
  // breaks are only bounded to 0..1440, and their times are not checked. Removing a key sets it to
  // null and lets the default apply.
  const std::vector<Case> cases = {
      {"blank name", {{"name", " \t\n "}}, "Planning invalide."},
      {"week of minutes", {{"weekly_hours", 10080}, {"grace_period_late_minutes", 1440}}, ""},
      {"more than a week", {{"weekly_hours", 10081}}, "Planning invalide."},
      {"negative week", {{"weekly_hours", -1}}, "Planning invalide."},
      {"late grace above a day", {{"grace_period_late_minutes", 1441}}, "Planning invalide."},
      {"early grace negative", {{"grace_period_early_leave_minutes", -1}}, "Planning invalide."},
      {"night shift", {{"monday_start", "22:00"}, {"monday_end", "06:00"}}, kMidnight},
      {"same minute", {{"wednesday_start", "08:30:00"}, {"wednesday_end", "08:30:45"}}, kMidnight},
      {"break equal to the span", {{"monday_start", "08:00"}, {"monday_end", "17:00"}, {"monday_break_minutes", 540}},
       ""},
      {"break above the span",
       {{"monday_start", "08:00"}, {"monday_end", "17:00"}, {"monday_break_minutes", 541}},
       "Pause supérieure à la durée du planning."},
      {"rest day break above a day", {{"sunday_break_minutes", 1441}}, "Pause invalide."},
      {"rest day negative break", {{"saturday_break_minutes", -1}}, "Pause invalide."},
      {"start of four characters", {{"monday_start", "8:30"}}, "Heure de début invalide."},
      {"start at 24:00", {{"tuesday_start", "24:00"}}, "Heure de début invalide."},
      {"start with a trailing space", {{"friday_start", "08:30 "}}, "Heure de début invalide."},
      {"end with 60 minutes", {{"monday_end", "17:60"}}, "Heure de fin invalide."},
      {"workday without an end", {{"thursday_end", nullptr}}, "Heure de fin invalide."},
      {"rest day with any times", {{"sunday_start", "nonsense"}, {"sunday_end", "22:00"}}, ""},
      // Left out, the flag is a workday's default: the night shift is still refused.
      {"night shift without its flag",
       {{"monday_start", "22:00"}, {"monday_end", "06:00"}, {"monday_is_workday", nullptr}},
       kMidnight},
      // A Saturday turned into a workday needs its times.
      {"saturday worked without times", {{"saturday_is_workday", true}}, "Heure de début invalide."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Json payload = full_schedule("Planning " + c.label);
    // A null in changes erases the key; any other value replaces or adds it.
    for (auto it = c.changes.begin(); it != c.changes.end(); ++it) {
      if (it.value().is_null()) {
        payload.erase(it.key());
      } else {
        payload[it.key()] = it.value();
      }
    }
    const std::string before = footprint();
    const Json answer = save(payload);
    // Only refused cases are checked against the footprint; accepted ones add a schedule and an
    // audit row.
    if (c.error.empty()) {
      EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    } else {
      EXPECT_EQ(answer, Json({{"err", c.error}}));
      EXPECT_EQ(footprint(), before);
    }
  }
  // A payload with no weekday field at all: Monday is a workday without a start.
  EXPECT_EQ(save({{"name", "Vide"}}), Json({{"err", "Heure de début invalide."}}));
  // With only a blank name, the header error comes before Monday's missing start.
  EXPECT_EQ(save({{"name", " \t "}}), Json({{"err", "Planning invalide."}}));
}

TEST_F(WorkSchedules, IntegersMustBeWholeNumbersWithinRangeAndTheCallerNeedsTheRight) {
  const std::string before = footprint();
  // 60.0, 1e3, 2147483648 (one past the largest signed 32-bit value, 2147483647) and a quoted
  // number are each refused while decoding the payload.
  for (const std::string bad : {"60.0", "1e3", "2147483648", "\"60\""}) {
    SCOPED_TRACE(bad);
    const std::string args = R"({"userId":")" + admin_.user_id + R"(","payload":{"name":"X","weekly_hours":)" +
                             bad + "}}";
    const Json answer = call_text(admin_, "save_work_schedule", args);
    ASSERT_TRUE(answer.contains("err")) << answer.dump();
    EXPECT_EQ(answer["err"].get<std::string>().rfind("invalid args `payload` for command `save_work_schedule`", 0),
              0u)
        << answer.dump();
  }
  // A missing name is a decoding error with this exact text, not "Planning invalide.".
  EXPECT_EQ(call(admin_, "save_work_schedule", {{"payload", {{"description", "sans nom"}}}})["err"],
            "invalid args `payload` for command `save_work_schedule`: missing field `name`");
  // manager_ may list schedules but not save one.
  EXPECT_EQ(call(manager_, "save_work_schedule", {{"payload", full_schedule("Refusé")}}),
            Json({{"err", "Accès non autorisé."}}));
  EXPECT_EQ(footprint(), before);
}

TEST_F(WorkSchedules, ASavedScheduleIsListedAsSentWithEveryKey) {
  // The name keeps its outer spaces, seconds in a time are kept, empty Saturday times stay empty
  // strings, and the unknown key is dropped without error.
  Json payload = full_schedule("  Équipe du matin ");
  payload["monday_start"] = "08:30:00";
  payload["saturday_start"] = "";
  payload["saturday_end"] = "";
  payload["description"] = "";
  payload["unknown_key"] = 12;
  const Json answer = save(payload);
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const std::string id = answer["ok"];
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');

  Json saved;
  // The listing is searched by id, since the seed schedule is listed too.
  for (const Json& schedule : list()) {
    if (schedule["id"] == id) saved = schedule;
  }
  ASSERT_TRUE(saved.is_object());
  std::vector<std::string> keys;
  for (auto it = saved.begin(); it != saved.end(); ++it) keys.push_back(it.key());
  // monday_start at 7 and sunday_is_workday at 34 span 28 keys, four for each of seven days,
  // between seven header keys and the four that follow.
  ASSERT_EQ(keys.size(), 39u);
  EXPECT_EQ(keys[7], "monday_start");
  EXPECT_EQ(keys[10], "monday_is_workday");
  EXPECT_EQ(keys[34], "sunday_is_workday");
  EXPECT_EQ(keys[36], "is_default");
  EXPECT_EQ(keys[38], "updated_at");

  EXPECT_EQ(saved["name"], "  Équipe du matin ");
  EXPECT_EQ(saved["description"], "");
  EXPECT_EQ(saved["schedule_type"], "standard");
  // 2640, like the grace periods of 15 and 5, is a default filled in because the payload left
  // these fields out.
  EXPECT_EQ(saved["weekly_hours"], 2640);
  EXPECT_EQ(saved["grace_period_late_minutes"], 15);
  EXPECT_EQ(saved["grace_period_early_leave_minutes"], 5);
  EXPECT_EQ(saved["monday_start"], "08:30:00");
  EXPECT_EQ(saved["saturday_start"], "");
  EXPECT_EQ(saved["saturday_end"], "");
  // Sunday's null stays null, while Saturday's empty strings were kept as sent.
  EXPECT_EQ(saved["sunday_start"], nullptr);
  EXPECT_EQ(saved["saturday_is_workday"], false);
  EXPECT_EQ(saved["is_active"], true);
  EXPECT_EQ(saved["is_default"], false);

  // The description appends the raw name, so one space from the text plus the name's two leading
  // spaces make three.
  EXPECT_EQ(one("SELECT user_id || '|' || action || '|' || entity_type || '|' || entity_id || '|' || description "
                "FROM audit_logs WHERE action = 'CREATE' AND module = 'attendance'"),
            admin_.user_id + "|CREATE|work_schedule|" + id + "|Enregistrement du planning   Équipe du matin ");

  // A save with the id rewrites that schedule and answers the same id.
  Json rewrite = full_schedule("Équipe du soir");
  // Sending the id rewrites that schedule in place, changing its type, activity and times.
  rewrite["id"] = id;
  rewrite["schedule_type"] = "ramadan";
  rewrite["is_active"] = false;
  EXPECT_EQ(save(rewrite), Json({{"ok", id}}));
  EXPECT_EQ(one("SELECT name || '|' || schedule_type || '|' || is_active || '|' || monday_start FROM work_schedules "
                "WHERE id = '" + id + "'"),
            "Équipe du soir|ramadan|0|08:30");
  // The rewrite is audited as one UPDATE, apart from the CREATE row.
  EXPECT_EQ(one("SELECT COUNT(*) FROM audit_logs WHERE action = 'UPDATE' AND entity_id = '" + id + "'"), "1");
}

TEST_F(WorkSchedules, OneDefaultAtATimeListedFirstThenNamesInByteOrder) {
  // Three names that differ in case and accent, to show the order is by bytes.
  for (const char* name : {"Zeta", "alpha", "Équipe"}) ASSERT_TRUE(save(full_schedule(name)).contains("ok"));
  Json first = full_schedule("Premier défaut");
  first["is_default"] = true;
  ASSERT_TRUE(save(first).contains("ok"));
  Json second = full_schedule("Second défaut");
  second["is_default"] = true;
  // The second default takes the flag from the first and from the seed schedule.
  const std::string second_id = save(second)["ok"];

  std::vector<std::string> names;
  std::vector<std::string> defaults;
  for (const Json& schedule : list()) {
    names.push_back(schedule["name"]);
    if (schedule["is_default"] == true) defaults.push_back(schedule["id"]);
  }
  EXPECT_EQ(defaults, std::vector<std::string>{second_id});
  const std::string seed_name = one(std::string("SELECT name FROM work_schedules WHERE id = '") + kSeedSchedule + "'");
  // std::sort compares std::string by unsigned bytes, so "Zeta" (0x5A) precedes "alpha" (0x61) and
  // "Équipe", whose UTF-8 lead byte is 0xC3, comes after both.
  std::vector<std::string> rest = {"Premier défaut", "Zeta", "alpha", "Équipe", seed_name};
  std::sort(rest.begin(), rest.end());
  // The default schedule is listed before all the others.
  rest.insert(rest.begin(), "Second défaut");
  EXPECT_EQ(names, rest);
  EXPECT_EQ(names[0], "Second défaut");
}

TEST_F(WorkSchedules, AnUnknownIdChangesNothingAndIsNotRecorded) {
  ASSERT_EQ(one("SELECT id FROM work_schedules WHERE is_default = 1"), kSeedSchedule);
  const std::string before = footprint();
  Json payload = full_schedule("Fantôme");
  payload["id"] = "no-such-schedule";
  payload["is_default"] = true;
  // The unknown id is refused with the generic message and the default stays on the seed schedule,
  // so asking to become the default changed nothing.
  EXPECT_EQ(save(payload), Json({{"err", "Impossible de terminer cette opération."}}));
  EXPECT_EQ(footprint(), before);
  EXPECT_EQ(one("SELECT id FROM work_schedules WHERE is_default = 1"), kSeedSchedule);
}

TEST_F(WorkSchedules, ListingNeedsTheViewRight) {
  // A user whose only right is employees.view.
  const SignedInUser stranger = harness_.sign_in({"employees.view"}, "Lecteur");
  EXPECT_EQ(call(stranger, "list_work_schedules"), Json({{"err", "Accès non autorisé."}}));
  const Json listed = value(manager_, "list_work_schedules");
  // Only the seed schedule exists, and it is the default.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], kSeedSchedule);
  EXPECT_EQ(listed[0]["is_default"], true);
}

}  // namespace
}  // namespace tavrel
