import QtQuick

// A circular arrow, drawn once: the restart button's picture.
Canvas {
    id: icon
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const r = Math.min(width, height) / 2 - 3
        const cx = width / 2, cy = height / 2
        ctx.strokeStyle = "white"
        ctx.lineWidth = 5
        ctx.lineCap = "round"
        ctx.beginPath()
        ctx.arc(cx, cy, r, -Math.PI * 0.35, Math.PI * 1.45, false)
        ctx.stroke()
        // The arrow head at the open end.
        const a = -Math.PI * 0.35
        const ex = cx + r * Math.cos(a), ey = cy + r * Math.sin(a)
        ctx.fillStyle = "white"
        ctx.beginPath()
        ctx.moveTo(ex + 8, ey - 2)
        ctx.lineTo(ex - 6, ey - 9)
        ctx.lineTo(ex - 2, ey + 8)
        ctx.closePath()
        ctx.fill()
    }
}
