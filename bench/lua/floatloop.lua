-- A float loop: points of the Mandelbrot set on a grid, plain arithmetic on locals.
local size = 900
local inside = 0
for y = 0, size - 1 do
  local ci = 2 * y / size - 1
  for x = 0, size - 1 do
    local cr = 2 * x / size - 1.5
    local zr, zi = 0, 0
    local iter = 0
    while iter < 50 and zr * zr + zi * zi < 4 do
      local t = zr * zr - zi * zi + cr
      zi = 2 * zr * zi + ci
      zr = t
      iter = iter + 1
    end
    if iter == 50 then inside = inside + 1 end
  end
end
print("floatloop", inside)
