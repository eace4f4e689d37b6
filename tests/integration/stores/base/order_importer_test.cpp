// The cursor of a list paged by number kept past the page bound: the next
// pass starts at the page holding the first order not read, counting the
// orders this pass took out of the list (the pages before it shrank).
#include <gtest/gtest.h>

#include "base/order_importer.h"

namespace orv {
namespace {

TEST(PageCursor, ResumesAtTheFirstOrderNotRead) {
  struct Case {
    const char* next;
    std::size_t left;
    const char* resumed;
  };
  for (const Case& c : {Case{"4/100", 0, "4/100"},     // nothing left: page 4
                        Case{"4/100", 300, "1/100"},   // every order read left: page 1 holds the rest
                        Case{"4/100", 150, "2/100"},   // 150 left: the 151st of 300 read is on page 2
                        Case{"4/100", 1, "3/100"},     // one left: page 3 ends with the first not read
                        Case{"51/2", 0, "51/2"},       // the store's own page size
                        Case{"7/0", 0, "1/0"},         // size never known: from page 1, skipping nothing
                        Case{"", 0, "1/0"}}) {
    SCOPED_TRACE(std::string(c.next) + " less " + std::to_string(c.left));
    EXPECT_EQ(TPageCursor::Parse(c.next).Resume(c.left).Text(), c.resumed);
  }
}

}  // namespace
}  // namespace orv
