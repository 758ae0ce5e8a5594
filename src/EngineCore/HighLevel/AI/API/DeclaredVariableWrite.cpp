// Writing a plug-in value into a declared AI variable by the type the variable holds.
#include "EngineCore/HighLevel/AI/API/DeclaredVariableWrite.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"

namespace
{
// A handle value stored when its entry's kind gives the variable's type; false otherwise.
bool WriteHandle(AIVariable &variable, const QelX::AIVariable &value)
{
    AIEngine *engine = AIScriptAPI::GetEngine();
    // The type is tested first because handleValue is read only for a handle; a nil or a number
    // ends here.
    if (value.type != QelX::AIVariable::kTypeHandle || !engine)
        return false;
    // The variable's own type is passed as the one wanted, so the write cannot change what the
    // variable was declared as.
    return AIScriptAPI::StoreHandleValue(engine->GetHandles().GetEntry(value.handleValue), variable,
                                         variable.type);
}
} // namespace

// The declared type picks the case, and a value that does not fit returns false.
bool WriteDeclaredVariable(AIVariable &variable, const QelX::AIVariable &value)
{
    switch (variable.type)
    {
    case AIVariable::kTypeNumber:
        if (!value.IsNumeric())
            return false;
        variable.number = value.ToNumber();
        return true;
    case AIVariable::kTypeString:
    {
        // A number is accepted too and stored as its text; a boolean is not.
        if (value.type != QelX::AIVariable::kTypeString && value.type != QelX::AIVariable::kTypeNumber)
            return false;
        const char *text = value.ToString();
        // Null text is stored as empty, and strlen must not see it.
        variable.SetStringCharacters(text ? text : "", text ? u32(std::strlen(text)) : 0);
        return true;
    }
    case AIVariable::kTypeBoolean:
        // No conversion: the number 1 is refused.
        if (value.type != QelX::AIVariable::kTypeBoolean)
            return false;
        variable.boolean = value.booleanValue ? 1 : 0;
        return true;
    case AIVariable::kTypeObject:
        // Nil clears an object variable, whereas the table, hashtable and XML cases refuse it in
        // WriteHandle.
        if (value.type != QelX::AIVariable::kTypeNil)
            return WriteHandle(variable, value);
        variable.SetObject(nullptr);
        return true;
    case AIVariable::kTypeTable:
    case AIVariable::kTypeHashtable:
    case AIVariable::kTypeXML:
        return WriteHandle(variable, value);
    default:
        return false;
    }
}
