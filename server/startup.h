#pragma once
// What the service process makes before anything else, in this order: the
// classes registered by name, the working folders, the connection manager and
// the daily-update module (its timer on the service's loop). Explicit and
// ordered, never left to the order of static initialisers.
namespace orv {

class EventLoop;

// Steps in order; each later subsystem adds its registrations at its place.
void InitializeUnits(EventLoop& loop);
// The reverse: the daily-update module, then the connection manager.
void FinalizeUnits();

// Registers every class of the process by name (the first step above).
void RegisterClassesByName();

}  // namespace orv
