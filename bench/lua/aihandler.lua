-- A typical AI handler: fields of the model table `this' read and written each frame,
-- small float math, a state test and a call to a helper.
this = {
  posX = 0, posY = 0, posZ = 0,
  velX = 1.5, velY = 0, velZ = -0.5,
  target = 10, speed = 3, state = "walk", hits = 0, timer = 0,
}
Orc = {}
function Orc.clamp(v, lo, hi)
  if v < lo then return lo end
  if v > hi then return hi end
  return v
end
function Orc.onUpdate(dt)
  local x = this.posX + this.velX * dt * this.speed
  local z = this.posZ + this.velZ * dt * this.speed
  this.posX = Orc.clamp(x, -100, 100)
  this.posZ = Orc.clamp(z, -100, 100)
  this.timer = this.timer + dt
  if this.state == "walk" then
    if this.timer > this.target then
      this.state = "turn"
      this.timer = 0
    end
  elseif this.state == "turn" then
    this.velX = -this.velX
    this.velZ = -this.velZ
    this.state = "walk"
    this.hits = this.hits + 1
  end
end
local onUpdate = Orc.onUpdate
for frame = 1, 3000000 do onUpdate(0.016) end
print("aihandler", this.hits, this.state)
