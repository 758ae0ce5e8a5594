// EnvironmentXML: the XML form of a user's environment, a group "VE" holding one "V" element
// per variable, written for the environment server and read back from its replies and from
// local environment files.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class AIVariable;
class Buffer;
class Game;
class GamePlayer;
class String;
class XMLNode;

// Written: <VE i="user ID" n="environment name"><V t="type" n="name" >text</V>...</VE>.
// Numbers are written with "%f", strings as they are, booleans as "true" or "false",
// tables as their items (unnamed "V" elements); nil, object, hash table and xml values as
// an empty element. Names, string texts and the environment name have '&', '<' and '"'
// written as entity references, so every document written parses; the readers decode the
// five predefined entities. Numbers, strings and booleans read back; other types do not.
class EnvironmentXML
{
  public:
    // Appends one variable element; an empty name writes no "n" attribute.
    static void WriteVariable(const AIVariable &value, const String &name, Buffer &out);
    // Appends the group with every environment variable of the user, in the order of the
    // user's table. False, with nothing written, for a null user or buffer or when memory
    // runs out.
    static bool WriteEnvironment(const GamePlayer *user, const String &environmentName, Buffer *out);
    // The same group holding only the variables the filter selects: with a '*' in it, the
    // names it matches as a wildcard pattern (case-sensitive); otherwise the one name equal
    // to it.
    static bool WriteEnvironmentFiltered(const GamePlayer *user, const String &environmentName,
                                         const String &filter, Buffer *out);
    // Reads one element named "V" or "Var": its type from "t" (or "type" when there is no
    // "t"; "1"/"NUMBER", "2"/"STRING", "3"/"BOOLEAN"), its name from "n" (or "name"), its
    // text as the value. `out` changes only for a type it reads. The name, empty for any
    // other element or without a name attribute.
    static String ReadVariable(AIVariable &out, const XMLNode *element);
    // Applies a group to the game's user it names by "i" (or "userId"): the user's
    // environment name becomes "n" (or "name"), each variable read is stored with the
    // status ready; a group without children adds the nil variable "__Dummy__". False for
    // a null group or game, a missing ID or an ID no user has.
    static bool ApplyEnvironment(const XMLNode *group, Game *game);

    // The text of a number ("%f"), a string (as it is) or a boolean ("true" or "false");
    // empty for the other types.
    static String GetValueText(const AIVariable &value);
    // Whether the environment variable `name` is selected by `filter` (the rule of
    // WriteEnvironmentFiltered).
    static bool IsSelected(const String &name, const String &filter);
};
