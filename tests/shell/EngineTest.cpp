#include <gtest/gtest.h>

#include "protocols/frm01/Frm01Frame.h"
#include "shell/Transaction.h"
#include "tests/support/StationFixture.h"

using namespace velmora;
using namespace velmora::test;

TEST(Engine, Smoke) {
  Station st;
  st.show();
  SendFrm01Frame(st.f(), {0x01, 0x02});
  EXPECT_EQ(st.f().edtS.text(), "01 02 ");
}
