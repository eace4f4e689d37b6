#pragma once
// The process's class registry: every query, command, table and platform-client
// class is registered by its class name at start-up, so that code holding only
// a name (a row of the database, a remote call) can find the class and make an
// instance. Registration order is kept.
#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum class ClassKind { Table, Query, Command, PlatformClient };

class ClassRegistry {
 public:
  // Registers a class whose instances are made by `make` as a Base. Registering
  // a name again replaces the factory and keeps the first position.
  template <class Base>
  void Register(std::string name, ClassKind kind, std::function<std::unique_ptr<Base>()> make) {
    Put(std::move(name), kind, std::any(std::move(make)));
  }
  // A class made with its parameterless constructor.
  template <class T, class Base = T>
  void Register(std::string name, ClassKind kind) {
    Register<Base>(std::move(name), kind, [] { return std::unique_ptr<Base>(std::make_unique<T>()); });
  }

  // A class found by its name only (its instances need arguments: a
  // connection, a statement).
  void Register(std::string name, ClassKind kind) { Put(std::move(name), kind, {}); }

  bool Contains(std::string_view name) const { return KindOf(name).has_value(); }
  std::optional<ClassKind> KindOf(std::string_view name) const;
  // A new instance of the class, or none for an unknown name or a class that
  // is not registered as a Base.
  template <class Base>
  std::unique_ptr<Base> Create(std::string_view name) const {
    const std::any factory = FactoryOf(name);
    const auto* make = std::any_cast<std::function<std::unique_ptr<Base>()>>(&factory);
    return make && *make ? (*make)() : nullptr;
  }
  // Names in registration order, of one kind or of all.
  std::vector<std::string> Names(std::optional<ClassKind> kind = std::nullopt) const;
  void Clear();

 private:
  struct Entry {
    std::string name;
    ClassKind kind;
    std::any factory;
  };
  void Put(std::string name, ClassKind kind, std::any factory);
  std::any FactoryOf(std::string_view name) const;

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// The process's registry.
ClassRegistry& Classes();

}  // namespace orv
