local a, b, c, t = 1, 2, 3, {}
local l = (a)
y = false == false * 0
