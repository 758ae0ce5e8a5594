// What the node layer's destroy hook hears, recorded for the tests.
#pragma once

#include <vector>

#include "EngineCore/HighLevel/XML/XMLNode.h"

// Installs itself as the destroy hook and records every node and attribute it hears of, in
// order, until Stop or its end removes the hook. One at a time.
class XMLDestroyRecorder
{
  public:
    XMLDestroyRecorder()
    {
        Heard().clear();
        XMLNode::SetDestroyHook(Record);
    }
    ~XMLDestroyRecorder() { XMLNode::SetDestroyHook(nullptr); }
    XMLDestroyRecorder(const XMLDestroyRecorder &) = delete;
    XMLDestroyRecorder &operator=(const XMLDestroyRecorder &) = delete;

    // Removes the hook; what it heard.
    std::vector<const void *> Stop()
    {
        XMLNode::SetDestroyHook(nullptr);
        return Heard();
    }

  private:
    static std::vector<const void *> &Heard()
    {
        static std::vector<const void *> heard;
        return heard;
    }
    static void Record(const void *nodeOrAttribute) { Heard().push_back(nodeOrAttribute); }
};
