#!/usr/bin/env python3
"""Checks the engine's reading of an XML file against python's own XML parser.

Usage: xml_reference.py FILE ENGINE_TREE.json [FILE ENGINE_TREE.json ...]

ENGINE_TREE.json is the root element as the engine read it: {"n": name, "a": [[name,
value], ...], "t": text or null, "c": [children]}, with {"comment": text} and {"cdata":
text} for those children, values exactly as stored (entity references not decoded).
The reference tree is built with python's expat parser (no namespace processing, attributes
in document order) and reduced to what the engine's model keeps: an element's text is its first run of character data that is not blank, trimmed
of tabs and line breaks at its ends; children after that text are not kept; processing
instructions belong to the document, not to elements. Exits 0 when every pair agrees.
"""
import json
import re
import sys
from xml.parsers import expat


def extract(text):
    """Trims as the engine does: tabs and line breaks at both ends; spaces only is empty."""
    text = text.strip("\t\r\n")
    return "" if text.strip(" ") == "" else text


def blank(text):
    return all(c in " \t\r\n" for c in text)


def read_reference(path):
    """The root element as {"n", "a", "items"}, items being ("text" | "comment" | "cdata",
    text) or ("element", tree) in document order."""
    parser = expat.ParserCreate()
    parser.ordered_attributes = True
    # Only the attributes written in the file, not the defaults a DTD declares.
    parser.specified_attributes = True
    stack, roots, cdata = [], [], []

    def add(kind, value):
        if not stack:
            return
        items = stack[-1]["items"]
        if kind == "text" and items and items[-1][0] == "text":
            items[-1] = ("text", items[-1][1] + value)
        else:
            items.append((kind, value))

    def start(name, attributes):
        node = {"n": name, "a": list(zip(attributes[0::2], attributes[1::2])), "items": []}
        add("element", node)
        if not stack:
            roots.append(node)
        stack.append(node)

    def characters(data):
        if cdata:
            cdata[-1] += data
        else:
            add("text", data)

    def end_cdata():
        add("cdata", cdata.pop())

    parser.StartElementHandler = start
    parser.EndElementHandler = lambda name: stack.pop()
    parser.CharacterDataHandler = characters
    parser.CommentHandler = lambda data: add("comment", data)
    parser.StartCdataSectionHandler = lambda: cdata.append("")
    parser.EndCdataSectionHandler = end_cdata
    with open(path, "rb") as source:
        parser.ParseFile(source)
    return roots[0]


def reference(element):
    tree = {"n": element["n"], "a": [[k, extract(v)] for k, v in element["a"]], "t": None, "c": []}
    for kind, value in element["items"]:
        if kind == "text":
            if tree["t"] is None:
                text = extract(value)
                if not blank(text):
                    tree["t"] = text
        elif tree["t"] is not None:
            continue
        elif kind == "element":
            tree["c"].append(reference(value))
        else:
            tree["c"].append({kind: extract(value)})
    return tree


def decode(text, attribute):
    """The engine keeps references and line ends as written; a conforming parser does not."""
    text = text.replace("\r\n", "\n").replace("\r", "\n")
    if attribute:
        text = re.sub(r"[\t\n]", " ", text)
    text = re.sub(r"&#x([0-9a-fA-F]+);", lambda m: chr(int(m.group(1), 16)), text)
    text = re.sub(r"&#([0-9]+);", lambda m: chr(int(m.group(1))), text)
    for entity, character in (("&lt;", "<"), ("&gt;", ">"), ("&quot;", '"'), ("&apos;", "'"), ("&amp;", "&")):
        text = text.replace(entity, character)
    return text


def decoded(tree):
    if "comment" in tree or "cdata" in tree:
        return tree
    return {"n": tree["n"], "a": [[k, decode(v, True)] for k, v in tree["a"]],
            "t": None if tree["t"] is None else decode(tree["t"], False),
            "c": [decoded(child) for child in tree["c"]]}


def compare(engine, expected, path, differences):
    if len(differences) >= 10:
        return
    if engine.keys() != expected.keys():
        differences.append(f"{path}: engine {engine} / reference {expected}")
        return
    for key in engine:
        if key == "c":
            continue
        if engine[key] != expected[key]:
            differences.append(f"{path} [{key}]: engine {engine[key]!r} / reference {expected[key]!r}")
    if "c" in engine:
        if len(engine["c"]) != len(expected["c"]):
            names = lambda children: [c.get("n", "#") for c in children]
            differences.append(f"{path}: engine children {names(engine['c'])} / "
                               f"reference {names(expected['c'])}")
        for index, (a, b) in enumerate(zip(engine["c"], expected["c"])):
            compare(a, b, f"{path}/{a.get('n', '#')}[{index}]", differences)


def check(path, engine_path):
    with open(engine_path, encoding="utf-8") as engine_file:
        engine = decoded(json.load(engine_file))
    expected = reference(read_reference(path))
    differences = []
    compare(engine, expected, "/" + expected["n"], differences)
    for line in differences:
        print(f"{path}: {line}")
    return not differences


def main():
    pairs = list(zip(sys.argv[1::2], sys.argv[2::2]))
    results = [check(path, engine_path) for path, engine_path in pairs]
    return 0 if pairs and all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
