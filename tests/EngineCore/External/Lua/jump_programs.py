#!/usr/bin/env python3
# Random Lua 5.0 programs heavy in conditional jumps, for comparing compiled chunks:
# jumps/randomN.lua is the output of `jump_programs.py N`.
import random, sys
def expr(r, d):
    if d <= 0 or r.random() < 0.25:
        return r.choice(["a","b","c","x","y","1","0","nil","true","false","'s'","t.k","f(a)","(a)"])
    k = r.randrange(9)
    if k == 0: return "not " + expr(r, d-1)
    if k == 1: return "(" + expr(r, d-1) + ")"
    if k == 2:
        op = r.choice([" or "," and "])
        return op.join(expr(r, d-1) for _ in range(r.randrange(2, 7)))
    if k == 3: return expr(r, d-1) + r.choice([" == "," ~= "," < "," <= "," > "," >= "]) + expr(r, d-1)
    if k == 4: return expr(r, d-1) + r.choice([" + "," .. "," * "]) + expr(r, d-1)
    if k == 5: return "{" + ", ".join(expr(r, d-1) for _ in range(r.randrange(3))) + "}"
    if k == 6: return "g(" + expr(r, d-1) + ", " + expr(r, d-1) + ")"
    if k == 7: return "function(p) return " + expr(r, d-1) + " end"
    return expr(r, d-1) + " or " + expr(r, d-1)
def stmt(r, d, inloop):
    k = r.randrange(10 if d > 0 else 3)
    if k == 0: return "x = " + expr(r, 3)
    if k == 1: return "local l = " + expr(r, 3)
    if k == 2: return "do break end" if inloop and r.random() < 0.5 else "y = " + expr(r, 2)
    if k == 3:
        s = "if " + expr(r, 3) + " then " + block(r, d-1, inloop)
        for _ in range(r.randrange(3)): s += " elseif " + expr(r, 3) + " then " + block(r, d-1, inloop)
        if r.random() < 0.5: s += " else " + block(r, d-1, inloop)
        return s + " end"
    if k == 4: return "while " + expr(r, 3) + " do " + block(r, d-1, True) + " end"
    if k == 5: return "repeat " + block(r, d-1, True) + " until " + expr(r, 3)
    if k == 6: return "for i = 1, " + expr(r, 1) + " do " + block(r, d-1, True) + " end"
    if k == 7: return "for k, v in pairs(t) do " + block(r, d-1, True) + " end"
    if k == 8: return "local function h(q) " + block(r, d-1, False) + " return " + expr(r, 2) + " end"
    return "do " + block(r, d-1, inloop) + " end"
def block(r, d, inloop):
    return " ".join(stmt(r, d, inloop) for _ in range(r.randrange(1, 4)))
seed = int(sys.argv[1])
r = random.Random(seed)
sys.stdout.write("local a, b, c, t = 1, 2, 3, {}\n" + "\n".join(stmt(r, 3, False) for _ in range(r.randrange(2, 8))) + "\n")
