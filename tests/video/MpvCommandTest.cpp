// The player's wire format and how answers are read.
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

#include "video/MpvProcess.h"

namespace {

// Builds the expected wire line from a command array and an id. For example, line(R"(["quit"])",
// 3) gives {"command":["quit"],"request_id":3} and then a line feed. The request id always follows
// the command, and the line always ends in "\n".
QByteArray line(const QByteArray& commandArray, int id) {
  return "{\"command\":" + commandArray + ",\"request_id\":" + QByteArray::number(id) + "}\n";
}

// EXPECT_EXIT runs the body in a child process, so commands that earlier tests in this run created
// cannot have moved the shared counter. The child exits with 0 only when seek got id 1 and pause
// got id 2.
TEST(MpvCommandTest, IdsStartAtOneInAFreshProcess) {
  // Ids are process-wide: a fresh process (the death-test child) sees the first ones.
  EXPECT_EXIT(
      {
        const int a = MpvCommand::seek(1)->getCommandId();
        const int b = MpvCommand::pause()->getCommandId();
        std::exit(a == 1 && b == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// For every factory, the test checks the exact bytes, the command type and that a new command
// starts PENDING. A seek always carries four decimals as a string and "absolute". Speed is printed
// with at most six significant digits, so 1/3 becomes "0.333333" and 1.0 becomes "1". Observe and
// unobserve both use the observer number 1.
TEST(MpvCommandTest, WireFormat) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<MpvCommand>()> make;
    QByteArray array;
    MediaCommand::CommandType type;
  };
  const std::vector<Case> cases = {
      {"pause", [] { return MpvCommand::pause(); }, R"(["set_property","pause",true])", MediaCommand::PAUSE},
      {"play", [] { return MpvCommand::play(); }, R"(["set_property","pause",false])", MediaCommand::PLAY},
      {"seek 12.5", [] { return MpvCommand::seek(12.5); }, R"(["seek","12.5000","absolute"])", MediaCommand::JUMP_TO},
      {"seek -0.25", [] { return MpvCommand::seek(-0.25); }, R"(["seek","-0.2500","absolute"])", MediaCommand::JUMP_TO},
      {"seek 3600", [] { return MpvCommand::seek(3600); }, R"(["seek","3600.0000","absolute"])", MediaCommand::JUMP_TO},
      {"speed 1/3", [] { return MpvCommand::setSpeedCorrection(1.0 / 3); }, R"(["set_property","speed","0.333333"])",
       MediaCommand::SPEED_CORRECTION},
      {"speed 1", [] { return MpvCommand::setSpeedCorrection(1.0); }, R"(["set_property","speed","1"])",
       MediaCommand::SPEED_CORRECTION},
      {"geometry", [] { return MpvCommand::setGeometry(700, 500, 50, 400); },
       R"(["set_property","geometry","700x500+50+400"])", MediaCommand::SET_GEOMETRY},
      {"observe", [] { return MpvCommand::toggleObserve("time-pos/full", true); },
       R"(["observe_property",1,"time-pos/full"])", MediaCommand::OBSERVE},
      {"unobserve", [] { return MpvCommand::toggleObserve("time-pos/full", false); }, R"(["unobserve_property",1])",
       MediaCommand::OBSERVE},
      {"loadfile", [] { return MpvCommand::loadfile("/a b/c#1.mp4"); }, R"(["loadfile","/a b/c#1.mp4","replace"])",
       MediaCommand::LOAD_MEDIA},
      {"time remaining", [] { return MpvCommand::timeRemaining(); }, R"(["get_property","time-remaining"])",
       MediaCommand::TIME_REMAINING},
      {"quit", [] { return MpvCommand::quit(); }, R"(["quit"])", MediaCommand::CLOSE},
  };
  int previousId = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cmd = c.make();
    // The first id depends on what this process created before, so it is not checked. After that,
    // each case must get exactly one more than the case before, in the order the cases are built.
    if (previousId) EXPECT_EQ(cmd->getCommandId(), previousId + 1);
    previousId = cmd->getCommandId();
    EXPECT_EQ(cmd->asByteCommand(), line(c.array, cmd->getCommandId()));
    EXPECT_EQ(cmd->getCommandType(), c.type);
    EXPECT_EQ(cmd->getState(), MpvCommand::PENDING);
  }
  // The documented example: pause with id 7 is 56 bytes and a line feed; with another id only
  // the digits differ.
  const auto pause = MpvCommand::pause();
  const QByteArray id = QByteArray::number(pause->getCommandId());
  const QByteArray bytes = pause->asByteCommand();
  // The reference line with id 7 is 57 bytes including the line feed. Taking away its one digit
  // and adding the digits of the real id gives the expected size; for example, id 12 gives 58.
  EXPECT_EQ(bytes.size(), 57 - 1 + id.size());
  // Writing 7 in place of the real id makes the comparison hold whatever number the process
  // counter has reached.
  EXPECT_EQ(QByteArray(bytes).replace("\"request_id\":" + id + "}", "\"request_id\":7}"),
            QByteArray(R"({"command":["set_property","pause",true],"request_id":7})" "\n"));
}

TEST(MpvCommandTest, Expiry) {
  auto cmd = MpvCommand::pause();
  // A negative timeout means the command never expires, so it is checked both before and after
  // time has passed.
  EXPECT_FALSE(cmd->isExpired(-1));
  EXPECT_FALSE(cmd->isExpired(1000));
  QThread::msleep(5);
  // After 5 ms, a zero timeout has run out.
  EXPECT_TRUE(cmd->isExpired(0));
  EXPECT_FALSE(cmd->isExpired(-1));
}

// The state comes from the "error" member: "success" gives SUCCEEDED, any other text gives FAILED,
// and a missing member leaves the state as it was. The data is read according to the reply type.
// Text read as a double gives 0.0, an object for JSON_REPLY gives an empty string, and NO_REPLY
// keeps no value even when data is present. A FAILED answer keeps no data.
TEST(MpvCommandTest, ReadStateAndData) {
  struct Case {
    const char* name;
    MediaCommand::ReplyType reply;
    const char* answer;
    int32_t state;
    QVariant value;
  };
  const std::vector<Case> cases = {
      {"success without data", MediaCommand::DOUBLE_REPLY, R"({"error":"success"})", MpvCommand::SUCCEEDED, QVariant()},
      {"another error", MediaCommand::DOUBLE_REPLY, R"({"error":"property unavailable","data":1})", MpvCommand::FAILED,
       QVariant()},
      {"no error member", MediaCommand::DOUBLE_REPLY, R"({"data":2.5})", MpvCommand::SENT, QVariant()},
      {"double", MediaCommand::DOUBLE_REPLY, R"({"error":"success","data":12.75})", MpvCommand::SUCCEEDED,
       QVariant(12.75)},
      {"double from text", MediaCommand::DOUBLE_REPLY, R"({"error":"success","data":"abc"})", MpvCommand::SUCCEEDED,
       QVariant(0.0)},
      {"int", MediaCommand::INT_REPLY, R"({"error":"success","data":42})", MpvCommand::SUCCEEDED, QVariant(42)},
      {"string", MediaCommand::STRING_REPLY, R"({"error":"success","data":"x"})", MpvCommand::SUCCEEDED,
       QVariant(QString("x"))},
      {"json object", MediaCommand::JSON_REPLY, R"({"error":"success","data":{"a":1}})", MpvCommand::SUCCEEDED,
       QVariant(QString())},
      {"no reply", MediaCommand::NO_REPLY, R"({"error":"success","data":3})", MpvCommand::SUCCEEDED, QVariant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MpvCommand cmd({"get_property", "x"}, MediaCommand::TIME_REMAINING, c.reply);
    // The state is set to SENT first, so the "no error member" case can show that the state is
    // left alone rather than reset.
    cmd.setState(MpvCommand::SENT);
    cmd.readStateAndData(QJsonDocument::fromJson(c.answer).object());
    EXPECT_EQ(cmd.getState(), c.state);
    EXPECT_EQ(cmd.getReply(), c.value);
  }
}

}  // namespace
