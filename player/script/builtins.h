// The built-in classes and global functions, one file each (builtin_<name>.cpp), installed into an
// engine's global object in this order by installBuiltins. Each open function creates its
// constructor and prototype, stores the prototype in Engine::protos() where there is a slot for
// it, and defines its members with the first movie version that sees them (attr::OnlyV6 ...).
#pragma once

namespace script {

class Engine;

void openObject(Engine& engine);       // Object, ASSetPropFlags
void openFunction(Engine& engine);     // Function, call, apply
void openArray(Engine& engine);        // Array
void openString(Engine& engine);       // String
void openNumber(Engine& engine);       // Number and Boolean
void openMath(Engine& engine);         // Math
void openDate(Engine& engine);         // Date
void openError(Engine& engine);        // Error
void openGlobals(Engine& engine);      // parseInt ... escape, setInterval, setTimeout, getVersion
void openBroadcaster(Engine& engine);  // AsBroadcaster

}  // namespace script
