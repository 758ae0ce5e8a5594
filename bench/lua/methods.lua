-- Method calls through metatables: a class table as __index, fields on the instance.
local Point = {}
Point.__index = Point
function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end
function Point:add(o) self.x = self.x + o.x self.y = self.y + o.y return self end
function Point:scale(f) self.x = self.x * f self.y = self.y * f return self end
function Point:len2() return self.x * self.x + self.y * self.y end
local p = Point.new(0, 0)
local d = Point.new(1, 0.5)
local acc = 0
for i = 1, 4000000 do
  p:add(d)
  p:scale(0.5)
  acc = acc + p:len2()
end
print("methods", acc)
