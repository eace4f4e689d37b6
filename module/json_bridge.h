#pragma once
// The domain's JSON values (json_value.h) as the remote-method core's
// (Boost.JSON) and back, for the server methods that hand one on. Numbers
// keep their value: each is read from its text as the server reads a
// request's numbers.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "json_value.h"
#include "model_base_object.h"

namespace orv {

boost::json::value ToBoostJson(const json::Value& value);
boost::json::array ToBoostJson(const json::Array& value);
boost::json::object ToBoostJson(const json::Object& value);
// A request's object handed to the domain whole (a filter, a report): at
// most 2,048 members in an array or object, 64 KiB in a text and 16,384
// values in all, otherwise remote::ArgumentError (400) before any of it is
// copied. A double is written as the shortest text that reads back as it.
json::Object FromBoostJson(const boost::json::object& value);

// Fills a model (a filter, an order) from a request's object: only the
// members the model has a field for are copied (letter case aside). A null,
// as a member or as an element of an array at any depth, is taken as absent
// (the field keeps its value; a list has no such element). A member the
// model cannot read is the caller's mistake: remote::ArgumentError (400).
void ReadModel(TOrvModelBaseObject& model, const boost::json::object& value);

}  // namespace orv
