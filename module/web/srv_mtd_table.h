#pragma once
// The module's server-method classes, their methods and permission rules, as
// data: what the authorisation consults and what the REST paths map to. The
// classes themselves are published by ModuleServerClasses (srv_container_main.h).
//
// Verbs: a method named "update..." is called with POST on its name without
// the prefix, its JSON body the one argument; every other with GET, its
// arguments as path segments. A class rule applies to every method of the
// class and is consulted before the method's own.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "srv_mtd_base.h"

namespace orv {

struct TOrvRuleDef {
  std::string_view id;
  TORVRuleKind kind;
};

struct TOrvSrvMtdDef {
  std::string_view className;
  std::string_view methodName;
  std::optional<TOrvRuleDef> classRule;
  std::optional<TOrvRuleDef> methodRule;
};

// Every method of the module's twelve classes, class by class.
std::span<const TOrvSrvMtdDef> ServerMethodTable();
// The twelve class names in table order.
std::vector<std::string_view> ServerMethodClassNames();

// The entry of a method (names in any letter case, as callers may write
// them); nullptr when the module has no such method.
const TOrvSrvMtdDef* FindServerMethod(std::string_view className, std::string_view methodName);

// "GET" or "POST", and the method name as it stands in the REST path.
std::string_view RestVerbOf(std::string_view methodName);
std::string_view RestNameOf(std::string_view methodName);

// The alias the authorisation sees: "smAdmUser.updateRegister".
std::string MethodAlias(const TOrvSrvMtdDef& method);

// The rules a call must pass, the class's first.
std::vector<TORVRuleUser> RulesOf(const TOrvSrvMtdDef& method);

}  // namespace orv
