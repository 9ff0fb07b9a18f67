// The mouse dispatcher: clicks against drags, exact modifier matching, the last registered
// handler winning, a second button or a lost release during a cycle, and handlers that throw.
#include <QPointF>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ozkwidgets/mouse_manager.h"

namespace {

// Shared by every handler: each call appends "name.event@x,y", so the order of entries is the
// order of calls. The fixture clears it, so each test sees only its own calls.
std::vector<std::string> g_log;

// A drag handler for one button and a list of accepted modifier sets. With throwOnDrag set,
// dragging throws after it has logged.
class Drag : public drag_handler {
 public:
  Drag(std::string name, int button, std::vector<int> mods) : name_(std::move(name)), button_(button), mods_(mods) {}
  int get_buttons() override { return button_; }
  std::vector<int> get_modkeys_list() override { return mods_; }
  void start(mouse_manager* m) override { g_log.push_back(name_ + ".start@" + pos(m)); }
  void dragging(mouse_manager* m) override {
    g_log.push_back(name_ + ".drag@" + pos(m));
    if (throwOnDrag)
      throw std::runtime_error("drag failed");
  }
  void end(mouse_manager* m) override { g_log.push_back(name_ + ".end@" + pos(m)); }
  // The expected logs hold whole numbers, so the manager's x and y are the rounded integer
  // position.
  static std::string pos(mouse_manager* m) { return std::to_string(m->x) + "," + std::to_string(m->y); }
  bool throwOnDrag = false;

 private:
  std::string name_;
  int button_;
  std::vector<int> mods_;
};

class Click : public click_handler {
 public:
  Click(std::string name, int button, int mods) : name_(std::move(name)), button_(button), mods_(mods) {}
  int get_buttons() override { return button_; }
  int get_modkeys() override { return mods_; }
  void click(mouse_manager* m) override { g_log.push_back(name_ + ".click@" + Drag::pos(m)); }

 private:
  std::string name_;
  int button_;
  int mods_;
};

class Move : public move_handler {
 public:
  Move(std::string name, int mods) : name_(std::move(name)), mods_(mods) {}
  int get_modkeys() override { return mods_; }
  void moving(mouse_manager* m) override { g_log.push_back(name_ + ".move@" + Drag::pos(m)); }

 private:
  std::string name_;
  int mods_;
};

// The modifier constants are separate bits, so a combination such as Shift | Ctrl is formed with
// OR.
constexpr int Left = 1, Right = 2, Shift = 0x02000000, Ctrl = 0x04000000, Alt = 0x08000000;

// The fixture registers two left drag handlers that differ only in their modifiers, two identical
// right click handlers and one hover handler with no modifiers. Tests may push more handlers;
// order matters, because a later matching drag handler takes precedence.
class MouseManagerTest : public ::testing::Test {
 protected:
  MouseManagerTest() {
    g_log.clear();
    m.drag_handlers.push_back(std::make_unique<Drag>("left", Left, std::vector<int>{0}));
    // This handler accepts exactly Shift or exactly Shift | Ctrl, and no other set.
    m.drag_handlers.push_back(std::make_unique<Drag>("shift", Left, std::vector<int>{Shift, Shift | Ctrl}));
    m.click_handlers.push_back(std::make_unique<Click>("right", Right, 0));
    // A duplicate of "right", to show that a click reaches every matching handler, not only the
    // last one.
    m.click_handlers.push_back(std::make_unique<Click>("right2", Right, 0));
    m.move_handlers.push_back(std::make_unique<Move>("hover", 0));
  }
  mouse_manager m;
};

TEST_F(MouseManagerTest, APressAndReleaseWithoutMoveIsAClickForEveryMatchingHandler) {
  m.press(QPointF(10.5, 20.4), Right, 0);
  m.release(QPointF(11.6, -0.5));
  // The click is reported at the release position: 11.6 rounds to 12, and -0.5 rounds up to 0.
  EXPECT_EQ(g_log, (std::vector<std::string>{"right.click@12,0", "right2.click@12,0"}));
  EXPECT_FALSE(m.active);
}

TEST_F(MouseManagerTest, OneMoveMakesADragEvenWithoutDistance) {
  m.press(QPointF(10, 10), Right, 0);
  // A single move turns the cycle into a drag even with zero distance. Because no drag handler
  // takes the right button, nothing is logged, and no click is reported either.
  m.move(QPointF(10, 10), 0);
  m.release(QPointF(10, 10));
  EXPECT_TRUE(g_log.empty());  // no right drag handler and no click either

  m.press(QPointF(10, 10), Left, 0);
  m.move(QPointF(10, 10), 0);
  m.move(QPointF(30, 15), 0);
  m.release(QPointF(31, 16));
  // The first move calls start, each later move calls dragging, and the release calls end with its
  // own position.
  EXPECT_EQ(g_log, (std::vector<std::string>{"left.start@10,10", "left.drag@30,15", "left.end@31,16"}));
}

TEST_F(MouseManagerTest, ModifierCombinationsCompareExactly) {
  const std::vector<std::pair<int, std::string>> cases{
      {Shift, "shift"}, {Shift | Ctrl, "shift"}, {Ctrl, ""}, {Shift | Alt, ""}, {0, "left"}};
  for (const auto& [mods, expected] : cases) {
    g_log.clear();
    m.press(QPointF(0, 0), Left, mods);
    m.move(QPointF(5, 5), mods);
    m.release(QPointF(5, 5));
    // Takes the handler name before the first '.', or an empty string when no handler was called.
    EXPECT_EQ(g_log.empty() ? "" : g_log.front().substr(0, g_log.front().find('.')), expected) << mods;
  }
}

TEST_F(MouseManagerTest, TheLastRegisteredMatchWinsAndASecondButtonEndsTheCycle) {
  // Registered after "left" with the same button and modifiers, "later" takes the drag, and "left"
  // logs nothing.
  m.drag_handlers.push_back(std::make_unique<Drag>("later", Left, std::vector<int>{0}));
  m.press(QPointF(0, 0), Left, 0);
  m.move(QPointF(1, 0), 0);
  // The log shows that start was called at the first move's position (1, 0), not at the press, and
  // that the drag ended at (1, 0) before the right click cycle ran.
  m.press(QPointF(2, 0), Right, 0);  // ends the drag where it was last seen, starts its own cycle
  m.release(QPointF(2, 0));
  EXPECT_EQ(g_log, (std::vector<std::string>{"later.start@1,0", "later.end@1,0", "right.click@2,0", "right2.click@2,0"}));
  EXPECT_FALSE(m.active);
  // Ending the cycle also clears the drag handler, so a later move cannot reach it.
  EXPECT_EQ(m.active_drag_handler, nullptr);
}

// A context menu opened on a right press takes its release: the next left press and drag
// still reach their handlers.
TEST_F(MouseManagerTest, ThePressAfterAMenuThatTookTheReleaseIsNotLost) {
  m.click_handlers.push_back(std::make_unique<Click>("leftclick", Left, 0));
  // No release follows this right press, but the left press still opens a new cycle, and its
  // release is reported as a click at (6, 6).
  m.press(QPointF(5, 5), Right, 0);  // the menu opens and takes the release
  m.press(QPointF(6, 6), Left, 0);
  m.release(QPointF(6, 6));
  m.press(QPointF(7, 7), Right, 0);
  // After endCycle the pending right press is dropped, so the next left press starts a fresh
  // cycle; its move makes it a drag, which is why "leftclick" is not called a second time.
  m.endCycle();  // as the views do when their menu opens
  EXPECT_FALSE(m.active);
  m.press(QPointF(1, 1), Left, 0);
  m.move(QPointF(2, 2), 0);
  m.release(QPointF(2, 2));
  EXPECT_EQ(g_log, (std::vector<std::string>{"leftclick.click@6,6", "left.start@2,2", "left.end@2,2"}));
}

TEST_F(MouseManagerTest, HoverGoesToTheMoveHandlerOnlyWithoutButtonAndModifiers) {
  // Moving with no button pressed goes only to move handlers whose modifiers equal the current
  // ones exactly. The Shift move reaches no handler, but move_modifiers still records it.
  m.move(QPointF(4, 5), 0);
  m.move(QPointF(6, 7), Shift);
  EXPECT_EQ(g_log, (std::vector<std::string>{"hover.move@4,5"}));
  EXPECT_EQ(m.move_modifiers, Shift);
}

TEST_F(MouseManagerTest, AThrowingHandlerDoesNotLeaveTheCycleOpen) {
  auto thrower = std::make_unique<Drag>("thrower", Left, std::vector<int>{0});
  thrower->throwOnDrag = true;
  // Pushed last, so the thrower wins the drag. The first move calls start, and the second calls
  // dragging, which throws.
  m.drag_handlers.push_back(std::move(thrower));
  m.press(QPointF(0, 0), Left, 0);
  m.move(QPointF(1, 1), 0);
  // The manager does not let the exception escape the move, and the cycle stays open, so the
  // release still reaches end.
  EXPECT_NO_THROW(m.move(QPointF(2, 2), 0));
  m.release(QPointF(2, 2));
  EXPECT_FALSE(m.active);
  EXPECT_EQ(g_log.back(), "thrower.end@2,2");
}

TEST(MouseManagerRounding, HalvesRoundUpwards) {
  EXPECT_EQ(mouse_manager::roundPosition(0.5), 1);
  EXPECT_EQ(mouse_manager::roundPosition(-0.5), 0);
  EXPECT_EQ(mouse_manager::roundPosition(-0.51), -1);
  EXPECT_EQ(mouse_manager::roundPosition(2.49), 2);
}

}  // namespace
