// The text of a refused layout names what differs between the layout a
// table was made in and its declaration now.
#include <gtest/gtest.h>

#include <string>

#include "platform/files/driver.h"

namespace kest::files::detail {
namespace {

// Each case sets a recorded layout against one fixed current layout and expects a single exact
// phrase back, so an extra reported difference fails a case just as a missing one does.
TEST(LayoutDifference, NamesTheFieldsTheirTypesAndTheKeysThatDiffer) {
  // A field reads name:type, so T40.0x0 is told as STRING(40) and D7.2x3 as DECIMAL(7,2),DIM(3),
  // x0 giving no DIM. In a key, U is told as unique, D as with repeats and O as without empties,
  // ahead of its comma-ended parts.
  const std::string now = "kest1;ID:L4.0x0;NAME:T40.0x0;blob:PHOTO;key:BY_ID:UO:ID,;key:BY_NAME:DO:k$NAME,";
  struct Case {
    const char* what;
    std::string recorded;
    std::string says;
  } cases[] = {
      {"a field's type", "kest1;ID:L4.0x0;NAME:T20.0x0;blob:PHOTO;key:BY_ID:UO:ID,;key:BY_NAME:DO:k$NAME,",
       "поле NAME: в таблице STRING(20), в описании STRING(40)"},
      {"a field more in the table",
       "kest1;ID:L4.0x0;NAME:T40.0x0;CITY:D7.2x3;blob:PHOTO;key:BY_ID:UO:ID,;key:BY_NAME:DO:k$NAME,",
       "поле CITY (DECIMAL(7,2),DIM(3)) есть в таблице, но не в описании"},
      {"a field not in the table", "kest1;ID:L4.0x0;blob:PHOTO;key:BY_ID:UO:ID,;key:BY_NAME:DO:k$NAME,",
       "поле NAME (STRING(40)) есть в описании, но не в таблице"},
      {"a key of other parts", "kest1;ID:L4.0x0;NAME:T40.0x0;blob:PHOTO;key:BY_ID:UO:ID,;key:BY_NAME:UO:k$NAME,ID,",
       "ключ BY_NAME: в таблице уникальный, без пустых, по k$NAME, ID, в описании с повторами, без пустых, по k$NAME"},
      {"a BLOB gone", "kest1;ID:L4.0x0;NAME:T40.0x0;key:BY_ID:UO:ID,;key:BY_NAME:DO:k$NAME,",
       "BLOB PHOTO (BLOB) есть в описании, но не в таблице"},
      {"the fields in another order", "kest1;NAME:T40.0x0;ID:L4.0x0;blob:PHOTO;key:BY_ID:UO:ID,;key:BY_NAME:DO:k$NAME,",
       "поля записаны в другом порядке"},
      {"not this program's form", "other", "таблица записана в устройстве другого вида"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorded layout goes first: swapped, a field found only in the table would be told as
    // found only in the declaration.
    EXPECT_EQ(LayoutDifference(c.recorded, now), c.says);
  }
}

}  // namespace
}  // namespace kest::files::detail
