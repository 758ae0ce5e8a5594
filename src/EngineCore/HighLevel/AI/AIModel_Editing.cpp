// AIModel: the authoring operations: new entries from the source templates, removals and
// the variables' initial values.
#include "EngineCore/HighLevel/AI/AIModel.h"

#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace
{
// A rule line: 80 dashes.
const char kRule[] = "--------------------------------------------------------------------------------\n";

const char kFunctionTitle[] = "--  Function......... : ";
const char kHandlerTitle[] = "--  Handler.......... : ";
const char kStateTitle[] = "--  State............ : ";

// The text of a new chunk: a comment block naming the entry and its author, then the
// function whose header is "function <model>.<signature>" around the body. <model> is the
// model's name without its folder: a chunk runs with the folder's table as its globals, so
// the model Monsters/Orc defines Orc.<entry> there (a slash is no part of a Lua name).
String BuildChunkSource(const char *title, const String &entryName, const String &author,
                        const String &modelName, const String &signature, const String &body)
{
    // Every rule, title, author and description line starts with "--", so Lua reads it as a
    // comment, also where a rule falls inside the function.
    String text;
    text.AppendText(kRule);
    text.AppendText(title);
    text.Append(entryName);
    text.AppendChar('\n');
    text.AppendText("--  Author........... : ");
    text.Append(author);
    text.AppendChar('\n');
    text.AppendText("--  Description...... : \n");
    text.AppendText(kRule);
    text.AppendChar('\n');
    text.AppendText(kRule);
    text.AppendText("function ");
    text.Append(modelName);
    text.AppendChar('.');
    // The signature brings its own line break. For the model Monsters/Orc and a function Jump the
    // text here is "function Orc.Jump ( )", and the next rule starts on a new line.
    text.Append(signature);
    text.AppendText(kRule);
    text.AppendText("\t\n");
    text.Append(body);
    // Ends the last line of a body that has no final line break, so that the rule below stands on
    // its own line.
    text.AppendText("\t\n");
    text.AppendText(kRule);
    text.AppendText("end\n");
    text.AppendText(kRule);
    return text;
}

// Creates one chunk script per name; when one cannot be created, the ones made so far are
// released and the result is false.
bool CreateChunks(u32 count, const String *names, Script **out)
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    for (u32 i = 0; i < count; ++i)
    {
        // Without a factory the slot becomes null, so the call fails at the first name and has
        // nothing to release.
        out[i] =
            factory ? static_cast<Script *>(factory->CreateResource(kResourceScript, names[i])) : nullptr;
        if (!out[i])
        {
            // Walks back over the finished slots only. A failure at i = 2 releases out[1] and then
            // out[0]; a failure at i = 0 releases nothing. The null slot itself is never touched.
            while (i-- > 0)
                out[i]->Release();
            return false;
        }
    }
    return true;
}

// What the three Add operations share: for a non-empty name not yet in `table`, creates
// the chunks, adds the entry and lets `store` put the chunks into it, then gives each
// chunk its text, saves it and drops the creation reference, so that the entry holds the
// one left. Nothing is added and no chunk is left behind on failure.
template <typename Value, typename Store>
bool AddEntryWithChunks(SortedHashTable<String, Value, kMemAI> &table, const String &name, u32 count,
                        const String *chunkNames, const String *texts, Store store)
{
    u32 index;
    // Sized for a state, the entry with the most chunks, so `count` must not exceed kChunkCount.
    Script *chunks[AIModelState::kChunkCount];
    // CreateChunks stands last because it alone has effects to undo: an empty or duplicate name is
    // turned away before any script exists.
    if (name.IsEmpty() || table.Find(name, index) || !CreateChunks(count, chunkNames, chunks))
        return false;
    // AddKey does not tell where the new entry went, so a second Find fetches its index.
    if (!table.AddKey(name) || !table.Find(name, index))
    {
        for (u32 i = 0; i < count; ++i)
            chunks[i]->Release();
        return false;
    }
    // The entry must take its own reference before the loop below drops the creation one, or the
    // script could lose its last owner. The table is not changed in between, so the index stays
    // valid.
    store(table.values.items[index], chunks);
    for (u32 i = 0; i < count; ++i)
    {
        // The source has to be in place before Save, and Save has to run before Release, while
        // this function still holds its reference.
        chunks[i]->SetSource(texts[i]);
        chunks[i]->SetModified(true);
        chunks[i]->Save();
        chunks[i]->Release();
    }
    return true;
}

// The header after "function <model>." of a function or a state's chunk: no parameters.
String BuildSignature(const String &name, const char *suffix)
{
    // The name Jump with an empty suffix gives "Jump ( )" and a line break, which BuildChunkSource
    // relies on.
    String signature(name);
    signature.AppendText(suffix);
    signature.AppendText(" ( )\n");
    return signature;
}
} // namespace

bool AIModel::AddFunction(const String &name, const String &author, const String &body)
{
    // The model file stores only the entry's name. ReadFunctions builds the script's name again
    // from the same prefix, name and empty suffix, so a change here must be made there too.
    const String chunkName = GetChunkName("_Function_", name, "");
    const String text =
        BuildChunkSource(kFunctionTitle, name, author, GetModelName(), BuildSignature(name, ""), body);
    const bool added = AddEntryWithChunks(functions, name, 1, &chunkName, &text,
                                          [](Script *&slot, Script **chunks) { SetChunk(slot, chunks[0]); });
    // Runs whatever the outcome, as in the other Add operations; only the returned value tells
    // whether an entry was added.
    SetModified(true);
    return added;
}

bool AIModel::AddHandler(const String &name, const String &parameters, bool custom, const String &author,
                         const String &body)
{
    const String chunkName = GetChunkName("_Handler_", name, "");
    // The parameter text goes in unchanged: onHit with "a, b" gives "onHit ( a, b )".
    // BuildSignature is not used because it writes an empty list.
    String signature(name);
    signature.AppendText(" ( ");
    signature.Append(parameters);
    signature.AppendText(" )\n");
    const String text = BuildChunkSource(kHandlerTitle, name, author, GetModelName(), signature, body);
    const bool added = AddEntryWithChunks(handlers, name, 1, &chunkName, &text,
                                          [custom](AIModelHandler &handler, Script **chunks)
                                          {
                                              handler.SetChunk(chunks[0]);
                                              // Replaces all the bits, so kFlagEmpty is clear and
                                              // CollectChunkScripts lists the handler until
                                              // RefreshEmptyChunkFlags has judged its body.
                                              handler.flags = custom ? AIModelHandler::kFlagCustom : 0;
                                          });
    SetModified(true);
    return added;
}

bool AIModel::AddState(const String &name, const String &author, const String &onEnterBody,
                       const String &onLoopBody, const String &onLeaveBody)
{
    // The order is enter, loop, leave. The same index selects the suffix, the chunk slot and the
    // bit in emptyFlags, so these must stay in step.
    const String *bodies[AIModelState::kChunkCount] = {&onEnterBody, &onLoopBody, &onLeaveBody};
    String chunkNames[AIModelState::kChunkCount];
    String texts[AIModelState::kChunkCount];
    for (u32 which = 0; which < AIModelState::kChunkCount; ++which)
    {
        chunkNames[which] = GetChunkName("_State_", name, AIModelState::kChunkSuffixes[which]);
        texts[which] =
            BuildChunkSource(kStateTitle, name, author, GetModelName(),
                             BuildSignature(name, AIModelState::kChunkSuffixes[which]), *bodies[which]);
    }
    const bool added = AddEntryWithChunks(states, name, AIModelState::kChunkCount, chunkNames, texts,
                                          [](AIModelState &state, Script **chunks)
                                          {
                                              for (u32 which = 0; which < AIModelState::kChunkCount; ++which)
                                                  state.SetChunk(which, chunks[which]);
                                              // No bit set means that all three chunks count as
                                              // callable, even those with an empty body, until
                                              // RefreshEmptyChunkFlags runs.
                                              state.emptyFlags = 0;
                                          });
    SetModified(true);
    return added;
}

void AIModel::RemoveVariable(const String &name)
{
    variables.Remove(name);
    SetModified(true);
}

void AIModel::RemoveFunction(const String &name)
{
    u32 index;
    // An unknown name removes nothing, yet the model is still marked as modified below.
    if (functions.Find(name, index))
        RemoveFunctionAt(index);
    SetModified(true);
}

void AIModel::RemoveState(const String &name)
{
    u32 index;
    if (states.Find(name, index))
        RemoveStateAt(index);
    SetModified(true);
}

void AIModel::RemoveHandler(const String &name)
{
    u32 index;
    if (handlers.Find(name, index))
        RemoveHandlerAt(index);
    SetModified(true);
}

void AIModel::RemoveFunctionAt(u32 index)
{
    // The table holds plain Script pointers, which release nothing when they are dropped, so the
    // reference is given up through SetChunk first. The range test guards this access only;
    // RemoveAt receives the index as it came.
    if (index < functions.values.count)
        SetChunk(functions.values.items[index], nullptr);
    functions.RemoveAt(index);
    SetModified(true);
}

void AIModel::RemoveStateAt(u32 index)
{
    // AIModelInstance keeps its current state as an index into this table, not as a name, which
    // matters to any change of the entries' positions. initialState is left alone here;
    // ReadInitialState clears a name without a state at the next load.
    if (index < states.values.count)
        states.values.items[index].ReleaseChunks();
    states.RemoveAt(index);
    SetModified(true);
}

void AIModel::RemoveHandlerAt(u32 index)
{
    if (index < handlers.values.count)
        handlers.values.items[index].SetChunk(nullptr);
    handlers.RemoveAt(index);
    SetModified(true);
}

void AIModel::ClearVariables()
{
    // Each value frees its payload as it goes.
    variables.Clear(true);
    SetModified(true);
}

void AIModel::ClearFunctions()
{
    // The references go first, while the pointers can still be reached; after Clear nothing would
    // be left to release them through.
    for (u32 i = 0; i < functions.values.count; ++i)
        SetChunk(functions.values.items[i], nullptr);
    functions.Clear(true);
    SetModified(true);
}

void AIModel::ClearStates()
{
    for (u32 i = 0; i < states.values.count; ++i)
        states.values.items[i].ReleaseChunks();
    states.Clear(true);
    SetModified(true);
}

void AIModel::ClearHandlers()
{
    for (u32 i = 0; i < handlers.values.count; ++i)
        handlers.values.items[i].SetChunk(nullptr);
    handlers.Clear(true);
    SetModified(true);
}

void AIModel::SetInitialStateAt(u32 index)
{
    // Copies the name rather than the index, so the choice does not depend on the entry's
    // position. The index is not checked and must be below states.keys.count.
    initialState.Assign(states.keys.items[index]);
    SetModified(true);
}

void AIModel::SetVariableType(u32 index, u8 type)
{
    // Neither this nor the variable setters below check the index: it must be that of an existing
    // variable.
    variables.values.items[index].value.SetType(type);
    SetModified(true);
}

void AIModel::SetVariableNumber(u32 index, f32 number)
{
    AIVariable &value = variables.values.items[index].value;
    // The type is set before the payload, so that the value is already a number when the number is
    // written.
    value.SetType(AIVariable::kTypeNumber);
    value.number = number;
    SetModified(true);
}

void AIModel::SetVariableBoolean(u32 index, bool boolean)
{
    AIVariable &value = variables.values.items[index].value;
    value.SetType(AIVariable::kTypeBoolean);
    value.boolean = boolean ? 1 : 0;
    SetModified(true);
}

void AIModel::SetVariableString(u32 index, const String &text)
{
    variables.values.items[index].value.SetString(text);
    SetModified(true);
}

void AIModel::SetVariableTable(u32 index, const AIVariable::Table &items)
{
    variables.values.items[index].value.SetTable(items);
    SetModified(true);
}

void AIModel::SetVariableHashtable(u32 index, const AIVariable::Hashtable &table)
{
    AIVariable &value = variables.values.items[index].value;
    value.SetType(AIVariable::kTypeHashtable);
    // The container can be missing when its allocation failed; the contents are then dropped. Even
    // when copied they last only in memory, since WriteVariables stores a zero word in place of a
    // hash table.
    if (value.hashtable)
        value.hashtable->Copy(table);
    SetModified(true);
}

void AIModel::SetVariableXML(u32 index, const XMLObject &document)
{
    variables.values.items[index].value.SetXML(document);
    SetModified(true);
}

void AIModel::SetVariableEditorText(u32 index, const String &text)
{
    variables.values.items[index].editorText.Assign(text);
    SetModified(true);
}

void AIModel::SetVariableEditorNote(u32 index, const String &text)
{
    variables.values.items[index].editorNote.Assign(text);
    SetModified(true);
}

void AIModel::SetVariableEditorByte(u32 index, u8 value)
{
    variables.values.items[index].editorByte = value;
    SetModified(true);
}

void AIModel::SetVariableEditorFlag(u32 index, bool value)
{
    u8 &flags = variables.values.items[index].editorFlags;
    // Bit 0 is stored inverted: true clears it and false sets it, so a zero byte means true. The
    // other bits are kept: 3 becomes 2 for true, and 2 becomes 3 for false.
    flags = value ? u8(flags & ~1u) : u8(flags | 1u);
    SetModified(true);
}
