#pragma once
// The REST mapping of calls: a request target names the class, the method and
// the arguments as path segments under a context, and the HTTP verb chooses
// the method by a prefix of its name. Shared by every HTTP-speaking adapter.
//
//   GET    <context><Class>/<Method>/<arg>/<arg>...   calls Method
//   POST   ...                                       calls "update" + Method
//   PUT    ...                                       calls "accept" + Method
//   DELETE ...                                       calls "cancel" + Method
//
// Segments are percent-decoded ("+" stays a plus); "//" is an empty argument,
// and one "/" at the very end is ignored. The query, if any, is not read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::remote {

enum class RestVerb { Get, Post, Put, Delete };

// The verb of an HTTP method name ("GET", ...); none for any other method.
std::optional<RestVerb> ParseRestVerb(std::string_view method);
// The method a verb selects for the name in the path.
std::string RestMethodName(RestVerb verb, std::string_view name);

struct RestTarget {
  std::string className;
  std::string methodName;  // as written in the path, without the verb's prefix
  std::vector<std::string> arguments;
};

enum class RestParse { Ok, OutsideContext, Malformed };

// Reads a request target. `context` is a path such as "/orvane/adm/".
// OutsideContext: the path is not under the context or names no class and
// method; Malformed: the target is not a valid origin-form path.
RestParse ParseRestTarget(std::string_view target, std::string_view context, RestTarget& out);

}  // namespace orv::remote
