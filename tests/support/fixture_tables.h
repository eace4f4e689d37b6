#pragma once
// DDL of the tables the tests build their databases from, one constant per
// table, kept in one place so every test and every later table definition
// meet here. Columns follow what the system reads and writes.
#include <initializer_list>
#include <string>
#include <string_view>

namespace orv::test::ddl {

// Database error texts, one row per distinct text (filled by position).
extern const std::string_view kMessages;
// Their translations (language 1 is the one shown).
extern const std::string_view kMessagesTranslation;
// The system's own accounts; the key comes from an identity when not given.
extern const std::string_view kUsers;

// The tables joined into one script.
std::string Script(std::initializer_list<std::string_view> tables);

}  // namespace orv::test::ddl
