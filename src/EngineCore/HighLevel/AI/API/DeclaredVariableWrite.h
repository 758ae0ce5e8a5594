// Writing a plug-in value into a declared AI variable by the type the variable holds, as the
// native callbacks that set a model's variable do.
#pragma once

class AIVariable;
namespace QelX
{
struct AIVariable;
}

// Writes `value` into `variable` when it suits the variable's type: a number, or a string
// that reads whole as a number, into a number; a string or a number (as its text) into a
// string; a boolean into a boolean; an object handle or nil into an object (nil as an empty
// reference); a handle of the variable's own kind into a table, hash table or xml variable
// (a copy). True when a value was written. Anything else, a handle that names nothing among
// it, and a variable of any other type give false and leave the variable as it was.
bool WriteDeclaredVariable(AIVariable &variable, const QelX::AIVariable &value);
